// The two page fetches of the program as coroutines over the transfers on the event loop: the
// request bytes they compose, their limits, and what they hand back.

#include "web/Fetch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/Exchange.h"
#include "web/Notice.h"

namespace vantrel {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
constexpr std::string_view kLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr std::string_view kFormTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr std::string_view kTimedUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
constexpr std::string_view kAccessUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kSetCookie = "Set-Cookie: ";
constexpr std::chrono::milliseconds kDefaultTimeLimit{60000};

const ByteBuffer& TimeoutMessage() {
    // clang-format off
    static const ByteBuffer message = Utf8ToGbk(
        "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    // clang-format on
    return message;
}

const GbkText& AccessMethodNotice() {
    static const GbkText message =
        Utf8ToGbk("【网页_访问】命令的第二个【访问方式】参数有误,请返回修改");
    return message;
}

bool Contains(std::string_view text, std::string_view word) {
    return Find(text, word, 1, true) != -1;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           Find(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

// ASCII letters lower-cased; the trail bytes of double-byte characters are left alone.
GbkText LowerAscii(std::string_view text) {
    GbkText lower(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 0x80) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

// Adds "http://" unless the address starts with either scheme exactly as written here.
void NormaliseScheme(GbkText& url) {
    const std::string_view text(url);
    if (text.substr(0, 7) != "http://" && text.substr(0, 8) != "https://") {
        url = "http://" + url;
    }
}

bool IsTls(std::string_view url) { return StartsWithIgnoringCase(AsText(url), "https://"); }

int ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 9) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The port of an https address: the one it names, else 443. A host value may name its port
// (the imitation serves TLS on a port of its own).
int TlsPort(std::string_view url) {
    std::string_view rest = url.substr(8);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return 443;
    const int port = ParsePort(rest.substr(colon + 1));
    return port > 0 && port <= 65535 ? port : 443;
}

// The header text of the timed exchange: the caller's lines, then the default lines it lacks.
GbkText ComposeTimedHeaders(GbkText h, std::string_view url, std::string_view method,
                            std::string_view cookieText, std::string_view body) {
    if (!Contains(h, "Accept")) h += kAcceptLine;
    if (Contains(h, "RefererNo")) {
        h = Replace(h, "RefererNo", "", 1, 1, true);
    } else if (!Contains(h, "Referer")) {
        h += "Referer: ";
        h += url;
        h += kCrLf;
    }
    if (!Contains(h, "Accept-Language")) h += kLanguageLine;
    const auto appendCookie = [&] {
        if (cookieText.empty()) return;
        h += "Cookie: ";
        h += cookieText;
        h += "\r\n\r\n";
    };
    if (method == "GET") {
        appendCookie();
    } else if (method == "POST") {
        if (!body.empty()) {
            if (!Contains(h, "Content-Type")) h += kFormTypeLine;
            if (!Contains(h, "Content-Length")) {
                h += "Content-Length: " + std::to_string(body.size());
                h += kCrLf;
            }
        }
        appendCookie();
    }
    return h;
}

// The header text of the synchronous access: its tests include ": ", and a POST always gets
// its form lines.
GbkText ComposeAccessHeaders(GbkText h, std::string_view url, std::string_view method,
                             std::string_view cookieText, std::string_view postData) {
    if (!Contains(h, "Accept: ")) h += kAcceptLine;
    if (!Contains(h, "Referer: ")) {
        h += "Referer: ";
        h += url;
        h += kCrLf;
    }
    if (!Contains(h, "Accept-Language: ")) h += kLanguageLine;
    if (method == "POST" && !postData.empty()) {
        h += kFormTypeLine;
        h += "Content-Length: " + std::to_string(postData.size());
        h += kCrLf;
    }
    if (!cookieText.empty()) {
        h += "Cookie: ";
        h += cookieText;
        h += "\r\n\r\n";
    }
    return h;
}

GbkText TimedUserAgent(std::string_view headerText) {
    if (!Contains(headerText, "User-Agent:")) return GbkText(kTimedUserAgent);
    return TrimBlank(ExtractBetween(headerText, "User-Agent:", "\r\n"));
}

std::vector<std::string_view> HeaderLines(std::string_view block) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < block.size()) {
        size_t end = block.find(kCrLf, begin);
        if (end == std::string_view::npos) end = block.size();
        lines.push_back(block.substr(begin, end - begin));
        begin = end + kCrLf.size();
    }
    return lines;
}

// The returned-cookie text: for every line carrying "Set-Cookie: ", the text after those 12
// bytes up to its first ";", followed by ";". With `storeForHost`, each cookie also goes into
// the process-wide store.
GbkText CollectCookies(std::string_view headerBlock, const GbkText* storeForHost) {
    GbkText returned;
    if (!Contains(headerBlock, kSetCookie)) return returned;
    for (std::string_view line : HeaderLines(headerBlock)) {
        if (!Contains(line, kSetCookie)) continue;
        const std::string_view rest = line.substr(kSetCookie.size());
        returned += TextBefore(rest, ";");
        returned += ';';
        if (storeForHost != nullptr) exchange::StoreCookie(*storeForHost, GbkText(rest));
    }
    return returned;
}

ByteBuffer Decode(ByteBuffer body, std::optional<int> decodingType) {
    if (decodingType == 1) return Utf8ToGbk(AsText(body));
    if (decodingType == 2) return Big5ToGbkSimplified(AsText(body));
    return body;
}

}  // namespace

GbkText UrlHost(const GbkText& url) {
    GbkText host = Replace(url, "https://", "", 1, std::nullopt, true);
    host = Replace(host, "http://", "", 1, std::nullopt, true);
    const int slash = Find(host, "/");
    if (slash != -1) host = Left(host, slash - 1);
    const int colon = Find(host, ":");
    if (colon != -1) host = Left(host, colon - 1);
    return LowerAscii(host);
}

GbkText UrlPath(const GbkText& url) {
    const std::string_view text = AsText(url);
    // The host is looked for after the scheme, so that a host such as "t" is not found
    // inside "http://" itself.
    int from = 1;
    if (StartsWithIgnoringCase(text, "https://")) {
        from = 9;
    } else if (StartsWithIgnoringCase(text, "http://")) {
        from = 8;
    }
    int at = Find(text, UrlHost(url), from, true);
    if (at == -1) at = from;
    const int slash = Find(text, "/", at);
    if (slash == -1) return "/";
    return GbkText(text.substr(static_cast<size_t>(slash - 1)));
}

int UrlPort(const GbkText& url) {
    const std::string_view text = AsText(url);
    std::string_view hostPart;
    if (StartsWithIgnoringCase(text, "http://")) {
        const int slash = Find(text, "/", 8);
        hostPart = slash == -1 ? text.substr(7) : text.substr(7, static_cast<size_t>(slash - 8));
    } else {
        const int slash = Find(text, "/");
        hostPart = slash == -1 ? text : text.substr(0, static_cast<size_t>(slash - 1));
    }
    const int colon = Find(hostPart, ":");
    if (colon == -1) return 80;
    return ParsePort(hostPart.substr(static_cast<size_t>(colon)));
}

namespace {

// An address goes into the request line and the Referer line as it is: a control byte in it
// (an id taken from an answer, say, holding CR LF) would add lines of its own to the request.
bool HoldsControlByte(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char byte) {
        const auto c = static_cast<unsigned char>(byte);
        return c < 0x20 || c == 0x7F;
    });
}

constexpr const char* kControlByteReason = "the address holds a control byte; nothing was sent";

}  // namespace

FetchRequest RequestFor(const GbkText& url) {
    FetchRequest request;
    request.tls = IsTls(url);
    request.host = UrlHost(url);
    request.path = UrlPath(url);
    request.port = request.tls ? TlsPort(url) : UrlPort(url);
    return request;
}

QCoro::Task<PageAnswer> FetchPageTimed(GbkText url, TimedFetchOptions options,
                                       Cancellation cancel) {
    PageAnswer page;
    if (IsBlank(url)) {
        page.url = std::move(url);
        co_return page;
    }
    NormaliseScheme(url);
    page.url = url;
    if (HoldsControlByte(url)) {
        page.exchange.reason = kControlByteReason;
        co_return page;
    }

    const std::chrono::milliseconds limit = options.timeLimit.value_or(kDefaultTimeLimit);
    if (limit.count() <= 0) {
        // Too late before it starts: nothing is sent.
        page.exchange.outcome = FetchOutcome::TimedOut;
        page.exchange.reason = "time limit of 0";
        page.body = TimeoutMessage();
        co_return page;
    }

    const GbkText address(AsText(url));
    const GbkText method = options.accessMethod == 1 ? "POST" : "GET";
    const GbkText cookieText(AsText(options.cookies.value_or(GbkText())));
    const GbkText callerHeaders(AsText(options.extraHeaders.value_or(GbkText())));
    ByteBuffer body = options.postBody.value_or(ByteBuffer());

    FetchRequest request = RequestFor(address);
    request.post = method == "POST";
    request.proxy = GbkText(AsText(options.proxy.value_or(GbkText())));
    request.userAgent = TimedUserAgent(callerHeaders);
    request.headerText = ComposeTimedHeaders(callerHeaders, address, method, cookieText, body);
    request.body = std::move(body);
    // Caller cookies replace the store for this exchange: nothing is sent from it or kept in
    // it by the transfer; the answer's cookies are stored below instead.
    request.useCookieStore = TrimBlank(cookieText).empty();
    request.followRedirects = options.followRedirects.value_or(true);
    request.timeLimit = limit;
    request.bodyCap = options.bodyCap;
    request.networkProxy = options.networkProxy;
    request.signIn = std::move(options.signIn);
    request.caCertFile = std::move(options.caCertFile);
    const GbkText host = request.host;
    const bool storeHere = !request.useCookieStore;

    FetchAnswer answer = co_await Fetch(std::move(request), std::move(cancel));
    if (answer.outcome == FetchOutcome::TimedOut) {
        // A late answer is never used: no header block, no cookies, the time-out text.
        answer.headerBlock.clear();
        answer.body.clear();
        page.exchange = std::move(answer);
        page.body = TimeoutMessage();
        co_return page;
    }
    const bool keepCookies = storeHere && answer.outcome != FetchOutcome::Cancelled;
    page.returnedCookies =
        CollectCookies(AsText(answer.headerBlock), keepCookies ? &host : nullptr);
    page.body = Decode(std::move(answer.body), options.decodingType);
    answer.body.clear();
    page.exchange = std::move(answer);
    co_return page;
}

QCoro::Task<PageAnswer> 网页_访问(GbkText url, PageAccessOptions options, Cancellation cancel) {
    PageAnswer page;
    url = TrimBlank(url);
    GbkText method;
    if (!options.accessMethod || *options.accessMethod == 0) {
        method = "GET";
    } else if (*options.accessMethod == 1) {
        method = "POST";
    } else {
        RaiseNotice(AccessMethodNotice());
        page.url = std::move(url);
        page.exchange.reason = "access method refused";
        co_return page;
    }
    NormaliseScheme(url);
    page.url = url;
    if (HoldsControlByte(url)) {
        page.exchange.reason = kControlByteReason;
        co_return page;
    }

    FetchRequest request = RequestFor(url);
    request.post = method == "POST";
    request.userAgent = GbkText(kAccessUserAgent);
    const GbkText proxyText(AsText(options.proxy.value_or(GbkText())));
    const GbkText proxyWithoutSpaces = Replace(Replace(proxyText, " ", "", 1, std::nullopt, true),
                                               "\xA1\xA1", "", 1, std::nullopt, true);
    if (!proxyWithoutSpaces.empty()) request.proxy = proxyText;
    const GbkText postText(AsText(options.postData.value_or(GbkText())));
    request.headerText =
        ComposeAccessHeaders(GbkText(AsText(options.extraHeaders.value_or(GbkText()))), url, method,
                             AsText(options.cookies.value_or(GbkText())), postText);
    page.sentHeaders = request.headerText;
    if (request.post) request.body = postText;
    request.useCookieStore = true;
    request.followRedirects = true;
    // No data for this long ends the exchange; connecting may take as long.
    request.noDataLimit = options.noDataLimit;
    request.connectLimit = options.noDataLimit;
    request.timeLimit = options.timeLimit;
    request.bodyCap = options.bodyCap;
    request.networkProxy = options.networkProxy;
    request.signIn = std::move(options.signIn);
    request.caCertFile = std::move(options.caCertFile);

    FetchAnswer answer = co_await Fetch(std::move(request), std::move(cancel));
    page.body = Decode(std::move(answer.body), options.decodingType);
    answer.body.clear();
    page.exchange = std::move(answer);
    co_return page;
}

}  // namespace vantrel
