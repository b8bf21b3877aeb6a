#pragma once
// LTE cell measurements of a report: OTDOA (reference cell and neighbours with RSTD) and
// E-CID (serving cell and neighbours). Plain values; no setter checks its value.

#include <map>

namespace QVZURODirizoz {

// Identity of a cell, shared by the neighbour records.
class CellIdentityFields {
public:
    void setPhyCellId(int value) { m_phyCellId = value; }
    int getPhyCellId() const { return m_phyCellId; }
    void setMnc(int value) { m_mnc = value; }
    int getMnc() const { return m_mnc; }
    void setMcc(int value) { m_mcc = value; }
    int getMcc() const { return m_mcc; }
    void setCellIdentity(int value) { m_cellIdentity = value; }
    int getCellIdentity() const { return m_cellIdentity; }
    void setEarfcn(int value) { m_earfcn = value; }
    int getEarfcn() const { return m_earfcn; }

protected:
    CellIdentityFields(int phyCellId, int mnc, int mcc, int cellIdentity, int earfcn)
        : m_phyCellId(phyCellId), m_mnc(mnc), m_mcc(mcc), m_cellIdentity(cellIdentity), m_earfcn(earfcn)
    {
    }

    int m_phyCellId;
    int m_mnc;
    int m_mcc;
    int m_cellIdentity;
    int m_earfcn;
};

class PerOtdoaNeighborResult : public CellIdentityFields {
public:
    PerOtdoaNeighborResult() : CellIdentityFields(0, 1, 1, 1, 5230) {}

    void setErrorResolution(int value) { m_errorResolution = value; }
    int getErrorResolution() const { return m_errorResolution; }
    void setErrorValue(int value) { m_errorValue = value; }
    int getErrorValue() const { return m_errorValue; }
    void setRstd(int value) { m_rstd = value; }
    int getRstd() const { return m_rstd; }
    bool isValid() const { return true; }

private:
    int m_errorResolution = 0;
    int m_errorValue = 0;
    int m_rstd = 0;
};

class PerEcidNeighborResult : public CellIdentityFields {
public:
    PerEcidNeighborResult() : CellIdentityFields(0, 1, 1, 1, 5230) {}

    void setRsrq(int value) { m_rsrq = value; }
    int getRsrq() const { return m_rsrq; }
    void setRsrp(int value) { m_rsrp = value; }
    int getRsrp() const { return m_rsrp; }
    void setUeRxTxTimeDiff(int value) { m_ueRxTxTimeDiff = value; }
    int getUeRxTxTimeDiff() const { return m_ueRxTxTimeDiff; }
    bool isValid() const { return true; }

private:
    int m_rsrq = 0;
    int m_rsrp = 0;
    int m_ueRxTxTimeDiff = 0;
};

// A reference (OTDOA) or serving (E-CID) cell with its neighbours by key.
template <class Neighbor>
class PerCellSystemResult : public CellIdentityFields {
public:
    using NeighborMap = std::map<int, Neighbor>;

    PerCellSystemResult() : CellIdentityFields(0, 0, 0, 0, 0) {}

    // Stores or overwrites the neighbour's entry.
    void addNeighborResult(int key, const Neighbor& result) { m_neighbors[key] = result; }
    // Throws std::runtime_error when the key has no entry.
    Neighbor getNeighborResult(int key) const;
    const NeighborMap& getAllResults() const { return m_neighbors; }
    // Empties the neighbours; the cell fields stay.
    void clear() { m_neighbors.clear(); }

private:
    NeighborMap m_neighbors;
};

extern template class PerCellSystemResult<PerOtdoaNeighborResult>;
extern template class PerCellSystemResult<PerEcidNeighborResult>;

class PerOtdoaSystemResult : public PerCellSystemResult<PerOtdoaNeighborResult> {};
class PerEcidSystemResult : public PerCellSystemResult<PerEcidNeighborResult> {};

}  // namespace QVZURODirizoz
