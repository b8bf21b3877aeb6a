#pragma once
// The loader that creates, hands out and releases the signalling plug-in.
//
// Contract: every plug-in that createServerPlugin returned is released exactly once, with
// destroyServerPlugin, when the last shared reference to it goes (the loader's or a
// caller's copy from GetPlugin). The pointer is empty when createServerPlugin gave none.
//
// Threading: not thread-safe; used only under the database's settings lock, by the
// constructors and by the destructors.

#include <Corvel/ServerPluginInterface.h>

#include <memory>
#include <string>

class ILoadPlugin {
public:
    virtual ~ILoadPlugin() = default;
    // Replaces the plug-in by a new one; the protocol name is not used by LoadPluginNr.
    virtual void LoadPlugin(std::string protocol) = 0;
    // Drops the loader's reference.
    virtual void UnloadPlugin() = 0;
    // The current plug-in (empty when there is none).
    virtual std::shared_ptr<ServerPluginInterface> GetPlugin() = 0;
};

class LoadPluginNr : public ILoadPlugin {
public:
    // Calls createServerPlugin at once; its exception leaves the constructor.
    LoadPluginNr();
    ~LoadPluginNr() override;

    void LoadPlugin(std::string protocol) override;
    void UnloadPlugin() override;
    std::shared_ptr<ServerPluginInterface> GetPlugin() override;

private:
    std::shared_ptr<ServerPluginInterface> m_plugin;  // released with destroyServerPlugin
};
