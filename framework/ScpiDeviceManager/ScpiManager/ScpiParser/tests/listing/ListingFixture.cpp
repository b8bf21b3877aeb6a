#include "ListingFixture.h"

#include <algorithm>
#include <cstring>

namespace QvListingTest {

using namespace QvOrvane::CmdTree;

namespace {

constexpr uint32_t kLeafEnd = UNIT | MESS;

class CLayout {
public:
    // n header rows, then n "undef" slots when padded; returns the first.
    int32_t Group(int32_t n, bool padded)
    {
        const int32_t start = Size();
        m_Records.resize(m_Records.size() + static_cast<size_t>(padded ? 2 * n : n), Zero());
        if (padded) {
            for (int32_t i = 0; i < n; ++i) {
                Text(At(start + n + i).Nse.Expression, "undef", kExpressionField);
            }
        }
        At(start).Hdr.Length = n;
        return start;
    }
    int32_t Rows(int32_t n)
    {
        const int32_t start = Size();
        m_Records.resize(m_Records.size() + static_cast<size_t>(n), Zero());
        return start;
    }
    void Hdr(int32_t row, const char* keyword, int32_t nodata, int32_t data, uint32_t follow)
    {
        Text(At(row).Hdr.Keyword, keyword, kKeywordField);
        At(row).Hdr.NoDataMode = nodata;
        At(row).Hdr.DataMode = data;
        At(row).Hdr.Follow = follow;
    }
    void Sub(int32_t row, int32_t group) { At(row).Hdr.SubStart = group; }
    void Params(int32_t row, int32_t first) { At(row).Hdr.DataType = first; }
    void Par(int32_t row, const char* name, uint32_t type, int32_t next = 0, int32_t keywords = 0, int32_t units = 0,
             uint32_t exponent = 0)
    {
        Text(At(row).Par.InternalName, name, kKeywordField);
        At(row).Par.Type = type;
        At(row).Par.Count = 1;
        At(row).Par.NextPar = next;
        At(row).Par.Keywords = keywords;
        At(row).Par.SuffixList = units;
        At(row).Par.Exponent = exponent;
    }
    void List(int32_t row, const char* text, int32_t enumValue, int32_t length)
    {
        Text(At(row).List.Text, text, kKeywordField);
        At(row).List.Enum = enumValue;
        At(row).List.TableLength = length;
    }
    void Slot(int32_t row, const char* expression, uint32_t digits)
    {
        std::memset(&At(row), 0, sizeof(CMD_SET_RECORD));
        Text(At(row).Nse.Expression, expression, kExpressionField);
        At(row).Nse.DigitCount = digits;
    }
    std::vector<CMD_SET_RECORD> Take() { return std::move(m_Records); }

private:
    static CMD_SET_RECORD Zero()
    {
        CMD_SET_RECORD r;
        std::memset(&r, 0, sizeof r);
        return r;
    }
    static void Text(char* field, const char* text, size_t size)
    {
        std::memcpy(field, text, std::min(std::strlen(text), size - 1));
    }
    int32_t Size() const { return static_cast<int32_t>(m_Records.size()); }
    CMD_SET_RECORD& At(int32_t row) { return m_Records.at(static_cast<size_t>(row)); }

    std::vector<CMD_SET_RECORD> m_Records;
};

}  // namespace

std::vector<CMD_SET_RECORD> ListingFixtureTree()
{
    CLayout t;
    const int32_t common = t.Group(6, false);
    const int32_t root = t.Group(6, true);
    const int32_t sys = t.Group(2, true);
    const int32_t lock = t.Group(2, true);
    const int32_t req = t.Group(2, true);
    const int32_t rel = t.Group(1, true);
    const int32_t time = t.Group(1, true);
    const int32_t diag = t.Group(1, true);
    const int32_t dlock = t.Group(2, true);
    const int32_t stat = t.Group(1, true);
    const int32_t ques = t.Group(2, true);
    const int32_t p = t.Rows(15);
    const int32_t lists = t.Rows(6);
    const int32_t pRmc = p, pEse = p + 1, pDmc = p + 2, pExcl = p + 4, pShared = p + 5, pTime = p + 7, pEnable = p + 10,
                  pBool = p + 11, pMode = p + 12, pFreq = p + 13, pSpare = p + 14;
    const int32_t lInf = lists, lMode = lists + 1, lUnits = lists + 4;

    t.Hdr(common + 0, "LMC", 2, -1, CCMD | QMARK);
    t.Hdr(common + 1, "RMC", -1, 3, CCMD | HDR | HDR_SET);
    t.Params(common + 1, pRmc);
    t.Hdr(common + 2, "IDN", 4, -1, CCMD | QMARK | HDR_LCK_Q);
    t.Hdr(common + 3, "CLS", 5, -1, CCMD | kLeafEnd | HDR_LCK_B);
    t.Hdr(common + 4, "ESE", 6, 7, CCMD | QMARK | HDR | HDR_SET);
    t.Params(common + 4, pEse);
    t.Hdr(common + 5, "DMC", 8, 9, CCMD | QMARK | HDR | HDR_SET);
    t.Params(common + 5, pDmc);

    t.Hdr(root + 0, "SYSTem", -1, -1, COMP);
    t.Sub(root + 0, sys);
    t.Hdr(root + 1, "DIAGnostic", -1, -1, COMP);
    t.Sub(root + 1, diag);
    t.Hdr(root + 2, "STATus", -1, -1, COMP);
    t.Sub(root + 2, stat);
    t.Hdr(root + 3, "OUTPut", 50, 51, NSUFF | QMARK | HDR | HDR_SET);
    t.Params(root + 3, pBool);
    t.Hdr(root + 4, "SOURce", 60, 61, NSUFF_EXT | QMARK | HDR | HDR_SET);
    t.Params(root + 4, pMode);
    t.Slot(root + 6 + 4, "1-4", 1);
    t.Hdr(root + 5, "FREQuency", 0, 71, QMARK | HDR | HDR_SET);
    t.Params(root + 5, pFreq);

    t.Hdr(sys + 0, "LOCK", -1, -1, COMP);
    t.Sub(sys + 0, lock);
    t.Hdr(sys + 1, "TIME", -1, -1, COMP);
    t.Sub(sys + 1, time);
    t.Hdr(lock + 0, "REQuest", -1, -1, COMP);
    t.Sub(lock + 0, req);
    t.Hdr(lock + 1, "RELease", 25, -1, COMP | kLeafEnd);
    t.Sub(lock + 1, rel);
    t.Hdr(req + 0, "[EXCLusive]", kExclusiveQuery, -1, QMARK | HDR | HDR_LCK_Q);
    t.Params(req + 0, pExcl);
    t.Hdr(req + 1, "SHARed", kSharedQuery, -1, QMARK | HDR);
    t.Params(req + 1, pShared);
    t.Hdr(rel + 0, "ALL", 22, -1, kLeafEnd);
    t.Hdr(time + 0, "LOCal", 23, 24, QMARK | HDR | HDR_SET);
    t.Params(time + 0, pTime);
    t.Hdr(diag + 0, "LOCK", -1, -1, COMP);
    t.Sub(diag + 0, dlock);
    t.Hdr(dlock + 0, "STATe", 30, -1, QMARK | HDR_DIAG);
    t.Hdr(dlock + 1, "RESet", 31, -1, kLeafEnd | HDR_DIAG);
    t.Hdr(stat + 0, "QUEStionable", -1, -1, COMP);
    t.Sub(stat + 0, ques);
    t.Hdr(ques + 0, "[EVENt]", 40, -1, QMARK | kLeafEnd);
    t.Hdr(ques + 1, "ENABle", 41, 42, QMARK | HDR | HDR_SET);
    t.Params(ques + 1, pEnable);

    t.Par(pRmc, "rmc", ARG_STRG);
    t.Par(pEse, "ese", ARG_SFLOAT);
    t.Par(pDmc, "label", ARG_STRG, pDmc + 1);
    t.Par(pDmc + 1, "contents", ARG_BLOCK | ARG_STRG);
    t.Par(pExcl, "timeout", ARG_SINT, 0, lInf);
    t.Par(pShared, "name", ARG_STRG, pShared + 1);
    t.Par(pShared + 1, "timeout", ARG_SINT, 0, lInf);
    t.Par(pTime, "hour", ARG_SINT, pTime + 1);
    t.Par(pTime + 1, "minute", ARG_SINT, pTime + 2);
    t.Par(pTime + 2, "second", ARG_SINT);
    t.Par(pEnable, "mask", 0x51C302);
    t.Par(pBool, "state", ARG_SFLOAT | ARG_OFF);
    t.Par(pMode, "mode", MNEM, 0, lMode);
    // The spare row takes no placeholder: FREQuency shows one parameter.
    t.Par(pSpare, "spare", ARG_PINT, 0, 0, 0, 0x11);
    t.Par(pFreq, "frequency", 0x81CF02, pSpare, 0, lUnits, ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP);

    t.List(lInf, "INFinite", 0, 1);
    t.List(lMode, "UEBased", 0, 3);
    t.List(lMode + 1, "UEASsisted", 1, 0);
    t.List(lMode + 2, "UESTandalone", 2, 0);
    t.List(lUnits, "HZ", 0, 2);
    t.List(lUnits + 1, "KHZ", 3, 0);
    return t.Take();
}

std::vector<CMD_SET_RECORD> KernelShapeTree(bool padCommon)
{
    CLayout t;
    const int32_t common = t.Group(31, padCommon);
    const int32_t root = t.Group(3, true);
    // Rows that no group reaches, up to RMC's parameter row (203 unpadded).
    const int32_t unnamed = t.Rows(2);
    t.Rows(164);
    const int32_t par = t.Rows(1);
    t.Hdr(common + 0, "LMC", 2, -1, CCMD | QMARK);
    t.Hdr(common + 1, "RMC", -1, 3, CCMD | HDR | HDR_SET);
    t.Params(common + 1, par);
    for (int32_t i = 2; i < 31; ++i) {
        t.Hdr(common + i, "CMD", 100 + i, -1, CCMD | kLeafEnd);
    }
    t.Hdr(root + 0, "SYSTem", 0, -1, QMARK);
    t.Hdr(root + 1, "STATus", 1, -1, QMARK);
    t.Hdr(root + 2, "DIAGnostic", 2, -1, QMARK | HDR_DIAG);
    t.Par(par, "rmc", ARG_STRG);
    t.List(unnamed, "MINimum", 0, 2);
    t.List(unnamed + 1, "MAXimum", 1, 0);
    return t.Take();
}

}  // namespace QvListingTest
