/*
 * Tests a text with a fresh InputMask; when SetMask refuses the mask, no text fits.
 */
#include "core/field_rules.h"

#include "controls/input_mask.h"

namespace tesvar::core {

bool FieldTextFits(IdField field, int32_t format, TextView text) {
  const FieldMask& mask = FieldMaskOf(field, format);
  controls::InputMask fit;
  return fit.SetMask(mask.mask, mask.inputTemplate) && fit.TextFitsMask(text);
}

}  // namespace tesvar::core
