/*
 * Turns the operator's names into indexes of attached writers, stopping at the first name that
 * cannot stand for exactly one unused writer.
 */
#include "gang/site_choice.h"

#include <algorithm>

namespace tesvar::gang {
namespace {

bool Names(const AttachedWriter& writer, const Text& name) {
  const Text identity = FromLatin1(writer.identityHex);
  if (EqualsNoCase(writer.name, name) || EqualsNoCase(identity, name)) return true;
  // The length checks keep substr(32) in range and stop a shorter ending, such as 4 digits, from
  // matching.
  return name.size() == 8 && identity.size() == 40 && EqualsNoCase(TextView(identity).substr(32), name);
}

SiteChoice Refuse(Text why) {
  SiteChoice choice;
  // Starts from a fresh choice, so a refusal carries no writers from the names already accepted.
  choice.error = std::move(why);
  return choice;
}

}  // namespace

SiteChoice ChooseSites(const std::vector<AttachedWriter>& attached, const std::vector<Text>& named) {
  SiteChoice choice;
  if (named.empty()) {
    // With nothing attached this still succeeds, with an empty list.
    for (size_t i = 0; i < attached.size(); ++i) choice.writers.push_back(i);
    choice.ok = true;
    return choice;
  }
  for (const Text& name : named) {
    std::vector<size_t> matches;
    for (size_t i = 0; i < attached.size(); ++i) {
      if (Names(attached[i], name)) matches.push_back(i);
    }
    if (matches.empty()) return Refuse(u"no attached writer is named or identified \"" + name + u"\"");
    if (matches.size() > 1) {
      return Refuse(u"\"" + name + u"\" names more than one attached writer; give its identity instead");
    }
    // Compares indexes, not texts: a writer given once by name and once by its last 8 digits is
    // caught here.
    if (std::find(choice.writers.begin(), choice.writers.end(), matches[0]) != choice.writers.end()) {
      return Refuse(u"the writer \"" + name + u"\" is named twice; one writer is one site");
    }
    choice.writers.push_back(matches[0]);
  }
  choice.ok = true;
  return choice;
}

}  // namespace tesvar::gang
