<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>VantrelCli</name>
    <message>
        <source>history takes exactly one GOODS_ID</source>
        <translation>history 只接受一个 GOODS_ID</translation>
    </message>
    <message>
        <source>history: GOODS_ID must be decimal digits</source>
        <translation>history：GOODS_ID 必须是十进制数字</translation>
    </message>
    <message>
        <source>track takes exactly one FILE</source>
        <translation>track 只接受一个 FILE</translation>
    </message>
    <message>
        <source>%1 takes exactly one KEYWORD</source>
        <translation>%1 只接受一个 KEYWORD</translation>
    </message>
    <message>
        <source>batch takes at most one FILE</source>
        <translation>batch 最多接受一个 FILE</translation>
    </message>
    <message>
        <source>category takes exactly one LEVEL3_ID</source>
        <translation>category 只接受一个 LEVEL3_ID</translation>
    </message>
    <message>
        <source>category: LEVEL3_ID must be decimal digits</source>
        <translation>category：LEVEL3_ID 必须是十进制数字</translation>
    </message>
    <message>
        <source>categories takes at most one PARENT</source>
        <translation>categories 最多接受一个 PARENT</translation>
    </message>
    <message>
        <source>categories PARENT needs --level 2|3</source>
        <translation>categories PARENT 需要 --level 2|3</translation>
    </message>
    <message>
        <source>categories --level needs a PARENT</source>
        <translation>categories --level 需要一个 PARENT</translation>
    </message>
    <message>
        <source>categories: PARENT must be decimal digits</source>
        <translation>categories：PARENT 必须是十进制数字</translation>
    </message>
    <message>
        <source>--bom goes with --format csv only</source>
        <translation>--bom 只能与 --format csv 一起使用</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>未知命令“%1”</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>未知选项“%1”</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一个值</translation>
    </message>
    <message>
        <source>%1 does not go with the %2 command</source>
        <translation>%1 不能用于 %2 命令</translation>
    </message>
    <message>
        <source>%1 (see &apos;vantrel-cli --help&apos;)</source>
        <translation>%1（参见“vantrel-cli --help”）</translation>
    </message>
    <message>
        <source>no answer in time from %1</source>
        <translation>%1 未在时限内应答</translation>
    </message>
    <message>
        <source>cannot reach %1</source>
        <translation>无法连接 %1</translation>
    </message>
    <message>
        <source>answered with status %1</source>
        <translation>应答状态为 %1</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>no data for too long</source>
        <translation>过久没有收到数据</translation>
    </message>
    <message>
        <source>unreachable</source>
        <translation>无法连接</translation>
    </message>
    <message>
        <source>cut off mid-body</source>
        <translation>应答中途被截断</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>重定向次数过多</translation>
    </message>
    <message>
        <source>answer too large</source>
        <translation>应答过大</translation>
    </message>
    <message>
        <source>header block too large</source>
        <translation>应答头过大</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>keyword &apos;%1&apos;</source>
        <translation>关键词“%1”</translation>
    </message>
    <message>
        <source>goods page %1: %2</source>
        <translation>商品页 %1：%2</translation>
    </message>
    <message>
        <source>the answer holds %1 promotion records in a form this version does not read</source>
        <translation>应答中有 %1 条推广记录，其格式本版本无法读取</translation>
    </message>
    <message>
        <source>the answer holds %1 promotion records; this version reads only %2 of them</source>
        <translation>应答中有 %1 条推广记录，本版本只读取了其中 %2 条</translation>
    </message>
    <message>
        <source>asking for the category&apos;s goods</source>
        <translation>正在查询类目的商品</translation>
    </message>
    <message>
        <source>searching</source>
        <translation>正在搜索</translation>
    </message>
    <message>
        <source>%1 promoted records, goods pages read %2/%1</source>
        <translation>%1 条推广记录，已读取商品页 %2/%1</translation>
    </message>
    <message>
        <source>the keyword is too long: its address would take %1 bytes, at most %2 are sent</source>
        <translation>关键词过长：其地址将占 %1 字节，最多只能发送 %2 字节</translation>
    </message>
    <message>
        <source>search: the keyword is blank</source>
        <translation>search：关键词为空</translation>
    </message>
    <message>
        <source>suggest: the keyword is blank</source>
        <translation>suggest：关键词为空</translation>
    </message>
    <message>
        <source>suggestions of the keyword</source>
        <translation>正在获取关键词的搜索建议</translation>
    </message>
    <message>
        <source>suggestions %1/%2</source>
        <translation>搜索建议 %1/%2</translation>
    </message>
    <message>
        <source>%1 second-level suggestion requests failed</source>
        <translation>%1 个第二级搜索建议请求失败</translation>
    </message>
    <message>
        <source>%1: keyword %2: </source>
        <translation>%1：第 %2 个关键词：</translation>
    </message>
    <message>
        <source>keyword %1/%2 %3</source>
        <translation>关键词 %1/%2 %3</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>goods pages read %1/%2, promoted records so far %3</source>
        <translation>已读取商品页 %1/%2，目前共 %3 条推广记录</translation>
    </message>
    <message>
        <source>there is no home folder to keep the history in; choose a file with --history</source>
        <translation>没有可存放历史记录的主目录；请用 --history 指定文件</translation>
    </message>
    <message>
        <source>the run was not recorded: </source>
        <translation>本次运行未记录：</translation>
    </message>
    <message>
        <source>history: no run has been recorded in %1 yet</source>
        <translation>history：%1 中尚未记录任何运行</translation>
    </message>
    <message numerus="yes">
        <source>track: the search failed for %n keyword(s): %1</source>
        <translation>
            <numerusform>track：%n 个关键词搜索失败：%1</numerusform>
        </translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>标准输入</translation>
    </message>
    <message>
        <source>%1: cannot read %2: %3</source>
        <translation>%1：无法读取 %2：%3</translation>
    </message>
    <message>
        <source>%1: %2: line %3 holds a NUL byte; a keyword list is text</source>
        <translation>%1：%2：第 %3 行含有 NUL 字节；关键词列表应为文本</translation>
    </message>
    <message>
        <source>%1: the keyword list is larger than 16 MiB</source>
        <translation>%1：关键词列表超过 16 MiB</translation>
    </message>
    <message>
        <source>%1: the keyword list is not UTF-8 text</source>
        <translation>%1：关键词列表不是 UTF-8 文本</translation>
    </message>
    <message>
        <source>arguments must be UTF-8 text</source>
        <translation>参数必须是 UTF-8 文本</translation>
    </message>
    <message>
        <source>VANTREL_NOW is not a time (YYYY-MM-DDTHH:MM:SSZ)</source>
        <translation>VANTREL_NOW 不是时间（YYYY-MM-DDTHH:MM:SSZ）</translation>
    </message>
    <message>
        <source>cannot read the file</source>
        <translation>无法读取该文件</translation>
    </message>
    <message>
        <source>--timeout takes a whole number of seconds from 1 to 3600</source>
        <translation>--timeout 的值为 1 到 3600 之间的整数秒</translation>
    </message>
    <message>
        <source>--cookies takes a file</source>
        <translation>--cookies 需要一个文件</translation>
    </message>
    <message>
        <source>--cacert takes a file</source>
        <translation>--cacert 需要一个文件</translation>
    </message>
    <message>
        <source>--history takes a file</source>
        <translation>--history 需要一个文件</translation>
    </message>
    <message>
        <source>--locate takes a goods ID of digits</source>
        <translation>--locate 需要由数字组成的商品 ID</translation>
    </message>
    <message>
        <source>--level takes 2 or 3</source>
        <translation>--level 的值为 2 或 3</translation>
    </message>
    <message>
        <source>--keyword takes a keyword</source>
        <translation>--keyword 需要一个关键词</translation>
    </message>
    <message>
        <source>--since takes a day as YYYY-MM-DD</source>
        <translation>--since 需要 YYYY-MM-DD 格式的日期</translation>
    </message>
    <message>
        <source>--until takes a day as YYYY-MM-DD</source>
        <translation>--until 需要 YYYY-MM-DD 格式的日期</translation>
    </message>
    <message>
        <source>--goods takes a goods ID of digits</source>
        <translation>--goods 需要由数字组成的商品 ID</translation>
    </message>
    <message>
        <source>--alert takes a whole number of places from 1</source>
        <translation>--alert 的值为不小于 1 的整数名次</translation>
    </message>
    <message>
        <source>--format takes table, tsv, csv, json, jsonl or xlsx</source>
        <translation>--format 的值为 table、tsv、csv、json、jsonl 或 xlsx</translation>
    </message>
    <message>
        <source>--output takes a file</source>
        <translation>--output 需要一个文件</translation>
    </message>
    <message>
        <source>--quality takes a quality score above 0, as the lists show it (e.g. 95)</source>
        <translation>--quality 需要一个大于 0 的质量分，写法同列表中所示（例如 95）</translation>
    </message>
    <message>
        <source>no command given (search, batch, categories, category, suggest, history, track, bids)</source>
        <translation>未给出命令（search、batch、categories、category、suggest、history、track、bids）</translation>
    </message>
    <message>
        <source>history --overview takes none of --keyword, --since and --until</source>
        <translation>history --overview 不接受 --keyword、--since 和 --until</translation>
    </message>
    <message>
        <source>history --overview takes exactly one RUN: a recorded run&apos;s number, or last</source>
        <translation>history --overview 只接受一个 RUN：已记录运行的编号，或 last</translation>
    </message>
    <message>
        <source>history --locate and --quality need --overview</source>
        <translation>history 的 --locate 和 --quality 需要 --overview</translation>
    </message>
    <message>
        <source>bids takes one --goods ID</source>
        <translation>bids 只接受一个 --goods ID</translation>
    </message>
    <message>
        <source>bids: the keyword is blank</source>
        <translation>bids：关键词为空</translation>
    </message>
    <message>
        <source>bids: goods %1 is not placed under this keyword; give --quality Q for the needed bids</source>
        <translation>bids：商品 %1 未在此关键词下推广；请用 --quality Q 给出质量分以计算需出价</translation>
    </message>
    <message>
        <source>; fewer than 80 % agree: the needed bids are rough</source>
        <translation>；一致的不足 80 %：需出价仅为粗略估计</translation>
    </message>
    <message>
        <source>history: no batch has been recorded in %1 yet</source>
        <translation>history：%1 中尚未记录任何批量运行</translation>
    </message>
    <message>
        <source>history: there is no run %1</source>
        <translation>history：没有编号为 %1 的运行</translation>
    </message>
    <message>
        <source>no temporary file for the workbook: %1</source>
        <translation>无法为工作簿创建临时文件：%1</translation>
    </message>
    <message>
        <source>the workbook was not written: %1</source>
        <translation>工作簿未写出：%1</translation>
    </message>
    <message>
        <source>--format xlsx writes a workbook: give --output FILE (see &apos;vantrel-cli --help&apos;)</source>
        <translation>--format xlsx 输出工作簿：请用 --output FILE 指定文件（参见“vantrel-cli --help”）</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>the output could not be written</source>
        <translation>输出无法写出</translation>
    </message>
    <message>
        <source>the answer is not JSON</source>
        <translation>应答不是 JSON</translation>
    </message>
    <message>
        <source>bid</source>
        <translation>出价</translation>
    </message>
    <message>
        <source>quality score</source>
        <translation>质量分</translation>
    </message>
    <message>
        <source>daily limit</source>
        <translation>日限额</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1和%2</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>1 placement without %1</source>
        <translation>1 个推广位没有%1</translation>
    </message>
    <message>
        <source>%1 placements without %2</source>
        <translation>%1 个推广位没有%2</translation>
    </message>
    <message>
        <source>the answer holds %1 placements; the first %2 are read</source>
        <translation>应答中有 %1 个推广位，只读取前 %2 个</translation>
    </message>
    <message numerus="yes">
        <source>%n goods page(s) read without their embedded data</source>
        <translation>
            <numerusform>%n 个商品页没有可读的内嵌数据，其字段按首次出现处读取</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n suggestion answer(s) not JSON</source>
        <translation>
            <numerusform>%n 个搜索建议应答不是 JSON</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n first-level word(s) not asked about: the expansion asks about at most %1</source>
        <translation>
            <numerusform>%n 个第一级建议词未查询：扩展最多查询 %1 个</numerusform>
        </translation>
    </message>
</context>
</TS>
