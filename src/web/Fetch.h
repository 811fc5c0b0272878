#pragma once
// Page fetches: the timed fetch on a worker thread and the synchronous access on the GUI thread.

#include <array>
#include <optional>

#include "text/GbkText.h"

namespace vantrel {

// Seven byte slots carrying one exchange to its worker and the answer back.
using PageRequest = std::array<ByteBuffer, 7>;

GbkText UrlHost(const GbkText& url);
GbkText UrlPath(const GbkText& url);
int UrlPort(const GbkText& url);

// The general fetch. Omitted is not the same as zero: a given time limit of 0 times out at once.
// url is normalised in place ("http://" added when it starts with neither scheme).
ByteBuffer FetchPageTimed(GbkText& url,
                          std::optional<int> accessMethod = std::nullopt,
                          std::optional<GbkText> proxy = std::nullopt,
                          std::optional<GbkText> extraHeaders = std::nullopt,
                          std::optional<ByteBuffer> postBody = std::nullopt,
                          std::optional<GbkText> cookies = std::nullopt,
                          std::optional<int> timeLimitSeconds = std::nullopt,
                          GbkText* responseHeaders = nullptr,
                          std::optional<int> decodingType = std::nullopt,
                          GbkText* returnedCookies = nullptr,
                          std::optional<bool> followRedirects = std::nullopt);

// Synchronous access on the calling thread; url trimmed and normalised in place,
// extraHeaders (when given) receives the composed header text.
ByteBuffer 网页_访问(GbkText& url,
                     std::optional<int> accessMethod = std::nullopt,
                     std::optional<GbkText> proxy = std::nullopt,
                     GbkText* extraHeaders = nullptr,
                     std::optional<GbkText> postData = std::nullopt,
                     std::optional<GbkText> cookies = std::nullopt,
                     std::optional<int> decodingType = std::nullopt,
                     GbkText* responseHeaders = nullptr);

// 网页_访问 with the URL alone; the body taken as text, unconverted.
GbkText FetchPageText(GbkText& url);

// Cancels and joins every worker still running; called once at program end.
void ShutdownFetchWorkers();

}  // namespace vantrel
