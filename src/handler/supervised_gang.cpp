#include "handler/supervised_gang.h"

namespace tesvar::handler {

SiteCondition SupervisedGang::Condition(size_t site) const {
  const gang::SiteStatus& s = gang_.Site(site);
  switch (s.state) {
    case gang::SiteState::Preparing: return SiteCondition::Preparing;
    case gang::SiteState::Idle: return gang_.SiteReady(site) ? SiteCondition::Ready : SiteCondition::Finished;
    case gang::SiteState::Programming: return SiteCondition::Programming;
    case gang::SiteState::Unplugged: return SiteCondition::Unplugged;
    case gang::SiteState::Paused: return SiteCondition::Paused;
    case gang::SiteState::Lost: return SiteCondition::Lost;
    case gang::SiteState::Finished: return SiteCondition::Finished;
  }
  return SiteCondition::Lost;
}

bool SupervisedGang::StartChip(size_t site, const std::string& cycleId) {
  if (!gang_.SiteReady(site)) return false;
  tagCycle_(site, cycleId);
  return gang_.PressSite(site);
}

bool SupervisedGang::ChipUnderWay(size_t site) const {
  const gang::SiteStatus& s = gang_.Site(site);
  return s.state == gang::SiteState::Programming || s.chipHeld;
}

bool SupervisedGang::Resume(size_t site) {
  if (gang_.Site(site).state != gang::SiteState::Paused) return false;
  gang_.Resume(site);
  return true;
}

}  // namespace tesvar::handler
