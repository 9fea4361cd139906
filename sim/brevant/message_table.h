#pragma once
// The writer's own translations of its message texts.
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The text in the named language ("English", "Simplified Chinese",
// "Traditional Chinese"); a text the table does not know comes back as it is.
// Nothing for an unknown language name.
std::optional<std::u16string> TranslateWriterMessage(std::u16string_view text, std::u16string_view language);

}  // namespace sim
