// libFuzzer target of the SCPI parser: RunParser over the parser tests'
// fixture tree, driven unit by unit as an SCPI manager drives it. The first
// byte of an input chooses the parser-language settings; the rest is the
// program message. Every message must end in a bounded number of units.

#include <cstdlib>

#include "PlainParserWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QvParserTest::CPlainParserWorld* world = [] {
        auto* w = new QvParserTest::CPlainParserWorld;
        w->sink.exercise = true;
        return w;
    }();
    if (size == 0) {
        return 0;
    }
    world->language.settings = data[0];
    // Each call consumes a unit or passes the message on: one call per byte
    // and one more is the most a message can take.
    if (world->RunMessage(reinterpret_cast<const char*>(data) + 1, size - 1, size + 1) == 0) {
        std::abort();
    }
    return 0;
}
