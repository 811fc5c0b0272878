#pragma once
// Shared by the vantrel-cli tests: the imitation marketplace every host points at, the program
// run as a child process, and readers for what it prints.

#include <map>
#include <string>
#include <vector>

#include "MarketSim.h"
#include "market/Formats.h"

namespace vantrel::test {

sim::MarketSim& Sim();

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs vantrel-cli with the arguments (UTF-8), the given standard input and extra environment
// variables (on top of the hosts pointing at the imitation).
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input = {},
              const std::map<std::string, std::string>& environment = {});

using Table = std::vector<std::vector<std::string>>;

// "host:port" of a loopback port that nothing listens on.
std::string ClosedHost();

Table ParseTsv(const std::string& text);
// RFC 4180 records; fields may be quoted and hold commas, quotes, CR and LF.
Table ParseCsv(const std::string& text);

// The UTF-8 form of GBK rows, as the program should print them.
std::vector<std::string> ToUtf8(const PromotedGoodsRow& row);
// The rows the keyword analysis gives for a keyword (UTF-8), as the window would list them.
Table KeywordRows(const std::string& keywordUtf8);

// The fourteen titles of the result lists.
const std::vector<std::string>& GoodsTitles();

}  // namespace vantrel::test
