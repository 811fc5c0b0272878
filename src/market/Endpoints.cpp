#include "market/Endpoints.h"

#include "web/Hosts.h"
#include "web/UrlCoding.h"

namespace vantrel {

GbkText MakeSearchUrl(const GbkText& keyword) {
    return "http://" + HostName(Host::MarketSearch) + "/search?q=" + UrlEncode(keyword, true) +
           "&page=1&size=1000&sort=default";
}

GbkText MakeGoodsPageUrl(const GbkText& goodsId) {
    return "http://" + HostName(Host::MarketMobile) + "/goods2.html?goods_id=" + goodsId;
}

}  // namespace vantrel
