#pragma once
// The gang's supervisor as the cycle desk drives it: a press-driven gang
// whose pressed site programs one chip of the cycle, which its worker is
// told before the press.
#include <functional>
#include <string>

#include "gang/supervisor.h"
#include "handler/cycle_desk.h"

namespace tesvar::handler {

class SupervisedGang final : public HandlerGang {
 public:
  using NameOf = std::function<std::string(size_t site)>;
  using TagCycle = std::function<void(size_t site, const std::string& cycleId)>;
  SupervisedGang(gang::Supervisor& gang, NameOf name, TagCycle tagCycle)
      : gang_(gang), name_(std::move(name)), tagCycle_(std::move(tagCycle)) {}

  size_t SiteCount() const override { return gang_.SiteCount(); }
  std::string SiteName(size_t site) const override { return name_(site); }
  SiteCondition Condition(size_t site) const override;
  bool StartChip(size_t site, const std::string& cycleId) override;
  bool ChipUnderWay(size_t site) const override;
  bool Resume(size_t site) override;
  void Stop() override { gang_.Interrupt(); }

 private:
  gang::Supervisor& gang_;
  NameOf name_;
  TagCycle tagCycle_;
};

}  // namespace tesvar::handler
