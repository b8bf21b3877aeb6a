#pragma once
// FakeParserListContext: the manager as the parser list (CParserList) sees
// it, the parts it is connected to: the remote path as set, and the parser
// chain kept as a list. Connect wires a list to it.
//
// Threading: one thread.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ScpiDeviceManager/ScpiManager/QvParserList.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiDeviceManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputThreadServices.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeParserListContext : public IScpiRemotePath, public IParserChain {
public:
    void Connect(CParserList& list) { list.Connect(*this, *this); }

    uint32_t GetRemotePath() override { return remotePath; }
    void InsertParser(const std::shared_ptr<CParser>& pParser) override { chain.push_back(pParser); }
    void RemoveParser(const std::shared_ptr<CParser>& pParser) override
    {
        chain.erase(std::remove(chain.begin(), chain.end(), pParser), chain.end());
    }

    uint32_t remotePath = 3;
    std::vector<std::shared_ptr<CParser>> chain;
};

}  // namespace QvManagerTest
