#pragma once
// Addresses of the marketplace's endpoints.

#include "market/Hosts.h"
#include "text/GbkText.h"

namespace vantrel {

// keyword used exactly as typed: not trimmed, may be empty.
GbkText MakeSearchUrl(const Hosts& hosts, const GbkText& keyword);
// goods id inserted unchanged, unencoded.
GbkText MakeGoodsPageUrl(const Hosts& hosts, const GbkText& goodsId);

}  // namespace vantrel
