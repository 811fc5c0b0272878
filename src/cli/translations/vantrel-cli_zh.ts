<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>VantrelCli</name>
    <message>
        <source>no command given (search, batch, categories, category, suggest, history, track)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>history takes exactly one GOODS_ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>history: GOODS_ID must be decimal digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>track takes exactly one FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 takes exactly one KEYWORD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>batch takes at most one FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>category takes exactly one LEVEL3_ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>category: LEVEL3_ID must be decimal digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>categories takes at most one PARENT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>categories PARENT needs --level 2|3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>categories --level needs a PARENT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>categories: PARENT must be decimal digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--bom goes with --format csv only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 does not go with the %2 command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (see &apos;vantrel-cli --help&apos;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer in time from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot reach %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answered with status %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no data for too long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unreachable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cut off mid-body</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answer too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>header block too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keyword &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>goods page %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the answer holds %1 promotion records in a form this version does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the answer holds %1 promotion records; this version reads only %2 of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>asking for the category&apos;s goods</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>searching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 promoted records, goods pages read %2/%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the keyword is too long: its address would take %1 bytes, at most %2 are sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>search: the keyword is blank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>suggest: the keyword is blank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>suggestions of the keyword</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>suggestions %1/%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 second-level suggestion requests failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: keyword %2: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keyword %1/%2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>goods pages read %1/%2, promoted records so far %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no home folder to keep the history in; choose a file with --history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the run was not recorded: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>history: no run has been recorded in %1 yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>track: the search failed for %n keyword(s): %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot read %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2: line %3 holds a NUL byte; a keyword list is text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the keyword list is larger than 16 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the keyword list is not UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arguments must be UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VANTREL_NOW is not a time (YYYY-MM-DDTHH:MM:SSZ)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format takes table, tsv, csv, json or jsonl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--timeout takes a whole number of seconds from 1 to 3600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--cookies takes a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--cacert takes a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--history takes a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--locate takes a goods ID of digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--level takes 2 or 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--keyword takes a keyword</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--since takes a day as YYYY-MM-DD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--until takes a day as YYYY-MM-DD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--goods takes a goods ID of digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--alert takes a whole number of places from 1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
