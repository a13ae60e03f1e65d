#include "script/script_file.h"

#include "script/files_root.h"
#include "script/script_shared_buffer.h"

namespace quenlo::script {

ScriptFile::ScriptFile(QString scriptPath) : m_state(std::make_shared<State>()) {
    m_state->scriptPath = std::move(scriptPath);
}

void ScriptFile::closeHandle() const {
    if (m_state->handle) m_state->handle->close();
    m_state->handle.reset();
}

QString ensureFilesRoot(const ScriptFile& file, const QString& filesBase) {
    auto& state = *file.m_state;
    if (!state.resolved || state.resolvedPath.isEmpty()) {
        state.resolvedPath = filesRootPath(filesBase, state.scriptPath);
        state.resolved = true;
    }
    return state.resolvedPath;
}

ScriptFilePtr asScriptFile(const base::Value& value) {
    const base::Value& object = value.isMap() ? value[kHostObjectKey] : value;
    if (!object.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptFile>(object.toHandle());
}

}  // namespace quenlo::script
