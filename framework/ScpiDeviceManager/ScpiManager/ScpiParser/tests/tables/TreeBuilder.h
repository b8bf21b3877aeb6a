#pragma once
// Lays out command trees record by record for the tests.

#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvCommandTreeRecord.h"

#include <cstring>
#include <string>
#include <vector>

namespace QvOrvaneTest
{
using QvOrvane::CMD_SET_RECORD;

inline CMD_SET_RECORD Hdr(const char* keyword, int nodata, int data, int sub, int length, int datatype,
                          uint32_t follow)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Hdr.Keyword, keyword, sizeof r.Hdr.Keyword);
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

inline CMD_SET_RECORD Nse(const char* text, uint32_t digits = 1)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Nse.Expression, text, sizeof r.Nse.Expression);
    r.Nse.DigitCount = digits;
    return r;
}

inline CMD_SET_RECORD Par(const char* name, uint32_t type, int suffixList, int keywords, int nextPar)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Par.InternalName, name, sizeof r.Par.InternalName);
    r.Par.Type = type;
    r.Par.SuffixList = suffixList;
    r.Par.Count = 1;
    r.Par.Keywords = keywords;
    r.Par.NextPar = nextPar;
    return r;
}

inline CMD_SET_RECORD Chr(const char* text, int enumValue, int tableLength)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.List.Text, text, sizeof r.List.Text);
    r.List.Enum = enumValue;
    r.List.TableLength = tableLength;
    return r;
}

constexpr uint32_t kLeaf = 0x10 | 0x40 | 0x80; // QMARK | UNIT | MESS
constexpr uint32_t kBranch = 0x4;              // COMP

} // namespace QvOrvaneTest
