#pragma once
// The category tab's shared step: a category level's list text put into its box.

#include <string_view>
#include <vector>

#include "text/GbkText.h"

class QComboBox;

namespace vantrel {

// For each (name, id) pair of the list text, in order: the name as a new item at the end of the
// box and the id at the end of ids. Nothing is removed first. Lines without an id are skipped
// in both, so the box and its id list stay parallel.
void FillCategoryBox(std::string_view listText, QComboBox* box, std::vector<GbkText>& ids);

}  // namespace vantrel
