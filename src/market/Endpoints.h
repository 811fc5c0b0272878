#pragma once
// Addresses of the marketplace's endpoints.

#include "text/GbkText.h"

namespace vantrel {

// keyword used exactly as typed: not trimmed, may be empty.
GbkText MakeSearchUrl(const GbkText& keyword);
// goods id inserted unchanged, unencoded.
GbkText MakeGoodsPageUrl(const GbkText& goodsId);

}  // namespace vantrel
