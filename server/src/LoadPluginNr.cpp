// The plug-in loader over createServerPlugin and destroyServerPlugin.
#include <Taviron/LoadPlugin.h>

namespace {

std::shared_ptr<ServerPluginInterface> CreatePlugin()
{
    ServerPluginInterface* plugin = createServerPlugin();
    if (plugin == nullptr) {
        return {};
    }
    // The deleter hands the object back to destroyServerPlugin, the counterpart of the function
    // that made it, instead of using delete.
    return std::shared_ptr<ServerPluginInterface>(plugin, [](ServerPluginInterface* p) { destroyServerPlugin(p); });
}

}  // namespace

LoadPluginNr::LoadPluginNr() : m_plugin(CreatePlugin()) {}

LoadPluginNr::~LoadPluginNr()
{
    UnloadPlugin();
}

void LoadPluginNr::LoadPlugin(std::string /*protocol*/)
{
    // Lets go of the old plug-in before the new one is created; without this line both would exist
    // for a moment.
    m_plugin.reset();
    m_plugin = CreatePlugin();
}

void LoadPluginNr::UnloadPlugin()
{
    m_plugin.reset();
}

std::shared_ptr<ServerPluginInterface> LoadPluginNr::GetPlugin()
{
    // The caller shares ownership, so a plug-in still held elsewhere outlives UnloadPlugin and
    // LoadPlugin. The pointer is empty after an unload or a failed creation.
    return m_plugin;
}
