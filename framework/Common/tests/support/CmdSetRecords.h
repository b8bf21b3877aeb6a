#pragma once
// Command-tree records laid out field by field for the tests: a header, the
// "undef" filler of a group, a parameter, a numeric-suffix expression and a
// keyword-list entry. Every field not named is zero; a text fills at most its
// field.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QvCommandTreeRecord.h"

namespace QvTest {

using QvOrvane::CMD_SET_RECORD;

inline CMD_SET_RECORD Zero()
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    return r;
}

inline void PutText(char* field, std::size_t size, const char* text)
{
    std::memcpy(field, text, std::min(std::strlen(text), size));
}

inline CMD_SET_RECORD Hdr(const char* keyword, int32_t nodata, int32_t data, int32_t sub, int32_t length,
                          int32_t datatype, uint32_t follow)
{
    CMD_SET_RECORD r = Zero();
    PutText(r.Hdr.Keyword, sizeof r.Hdr.Keyword, keyword);
    r.Hdr.NoDataMode = nodata;
    r.Hdr.DataMode = data;
    r.Hdr.SubStart = sub;
    r.Hdr.Length = length;
    r.Hdr.DataType = datatype;
    r.Hdr.Follow = follow;
    return r;
}

inline CMD_SET_RECORD Undef()
{
    return Hdr("undef", 0, 0, 0, 0, 0, 0);
}

// One parameter (Count 1); argFlags go into its Exponent column (CmdTree::ARG_FLAG_...).
inline CMD_SET_RECORD Par(const char* name, uint32_t type, int32_t suffixList, int32_t keywords, int32_t nextPar = 0,
                          uint32_t argFlags = 0)
{
    CMD_SET_RECORD r = Zero();
    PutText(r.Par.InternalName, sizeof r.Par.InternalName, name);
    r.Par.Type = type;
    r.Par.SuffixList = suffixList;
    r.Par.Count = 1;
    r.Par.Keywords = keywords;
    r.Par.NextPar = nextPar;
    r.Par.Exponent = argFlags;
    return r;
}

inline CMD_SET_RECORD Nse(const char* text, uint32_t digits = 1)
{
    CMD_SET_RECORD r = Zero();
    PutText(r.Nse.Expression, sizeof r.Nse.Expression, text);
    r.Nse.DigitCount = digits;
    return r;
}

inline CMD_SET_RECORD Entry(const char* text, int32_t enumValue, int32_t tableLength)
{
    CMD_SET_RECORD r = Zero();
    PutText(r.List.Text, sizeof r.List.Text, text);
    r.List.Enum = enumValue;
    r.List.TableLength = tableLength;
    return r;
}

}  // namespace QvTest
