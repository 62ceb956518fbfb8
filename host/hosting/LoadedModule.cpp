#include "hosting/LoadedModule.h"

#include "HostError.h"

#include <cstring>

namespace qxhost {

LoadedModule::LoadedModule(const std::string& path) {
    std::string error;
    handle_ = platform::loadModule(path, error);
    if (handle_ == nullptr) {
        throw HostError("cannot load " + path + ": " + error);
    }
    void* symbol = platform::findSymbol(handle_, QX_GET_FACTORY_NAME);
    static_assert(sizeof entry_ == sizeof symbol);
    std::memcpy(&entry_, &symbol, sizeof entry_);
}

LoadedModule::~LoadedModule() {
    // The two references that factory() took: the entry's and that of the query.
    if (factory_ != nullptr) {
        factory_->ops->release(factory_);
        factory_->ops->release(factory_);
    }
    platform::unloadModule(handle_);
}

QxFactory* LoadedModule::factory() {
    if (factory_ != nullptr) {
        return factory_;
    }
    if (entry_ == nullptr) {
        throw HostError(std::string("the module does not export ") + QX_GET_FACTORY_NAME);
    }
    void* out = nullptr;
    const QxResult result = entry_(&out);
    if (result != QX_RESULT_OK || out == nullptr) {
        throw HostError(std::string(QX_GET_FACTORY_NAME) + " answered " + std::to_string(result) +
                        " and no factory");
    }
    // The entry's answer is the factory's identity; the factory's own interface comes from a
    // query, the one with instantiateBare first.
    auto* identity = static_cast<QxUnknown*>(out);
    void* factory = nullptr;
    if (identity->ops->queryInterface(identity, &QX_IID_FACTORY_B, &factory) != QX_RESULT_OK &&
        identity->ops->queryInterface(identity, &QX_IID_FACTORY_A, &factory) != QX_RESULT_OK) {
        identity->ops->release(identity);
        throw HostError("the factory answers neither factory identifier");
    }
    factory_ = static_cast<QxFactory*>(factory);
    if (static_cast<void*>(identity) != factory) {
        // Keep one reference per pointer; the destructor releases two through the factory.
        identity->ops->release(identity);
        factory_->ops->addRef(factory_);
    }
    return factory_;
}

} // namespace qxhost
