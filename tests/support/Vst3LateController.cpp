/*
 * Creates a further edit controller for a VST3 plug-in instance that is already hosted, connects
 * it to that instance's component and forwards parameter values to it by index. The constructor
 * works through a chain in which each step needs the one before: parameter ids, controller class,
 * library, factory, controller, connection points, connection. It returns at the first failure and
 * leaves whatever it has obtained in Impl, where the destructor finds and gives it up.
 */
#include "support/Vst3LateController.h"

#include "support/BuildPaths.h"
#include "support/HostedFormats.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>

namespace quandrel::test
{
namespace
{
using namespace Steinberg;

constexpr int parameterCount = 57;

// Takes the pointer by reference so that the caller's copy ends up null; a null pointer is
// accepted, because construction may have stopped before it was filled.
template <typename Interface> void releaseAndClear(Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

struct Vst3LateController::Impl
{
    // The bundle's library as the framework's hosting loaded it: opened again only to reach its factory.
    void* module = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    // Set by the last step of construction, so true implies that the ids, the controller and both
    // connection points are there.
    bool connected = false;
    std::array<Vst::ParamID, parameterCount> ids{};
};

Vst3LateController::Vst3LateController(juce::AudioPluginInstance& instance) : mImpl(std::make_unique<Impl>())
{
    auto& m = *mImpl;
    const auto ids = vst3ParameterIds(instance, parameterCount);
    if (ids.empty())
        return;
    std::copy(ids.begin(), ids.end(), m.ids.begin());

    auto* component = vst3Component(instance);
    TUID controllerClass{};
    if (component == nullptr || component->getControllerClassId(controllerClass) != kResultOk)
        return;

    // RTLD_NOLOAD yields a handle only if the library is already in the process, so no second copy
    // is loaded; the handle still adds a reference, which the destructor's dlclose gives back.
    m.module = ::dlopen(vst3LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (m.module == nullptr)
        return;
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory>(::dlsym(m.module, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return;
    void* made = nullptr;
    const bool createdController =
        factory->createInstance(reinterpret_cast<FIDString>(controllerClass),
                                reinterpret_cast<FIDString>(Vst::IEditController_iid), &made) == kResultOk;
    // Released before the result is checked, so the early return below does not leak the factory.
    factory->release();
    if (!createdController || made == nullptr)
        return;
    m.controller = static_cast<Vst::IEditController*>(made);
    if (m.controller->initialize(nullptr) != kResultOk ||
        m.controller->queryInterface(Vst::IConnectionPoint_iid,
                                     reinterpret_cast<void**>(&m.controllerPoint)) != kResultOk ||
        component->queryInterface(Vst::IConnectionPoint_iid, reinterpret_cast<void**>(&m.componentPoint)) !=
            kResultOk)
        return;
    // The controller finds the processor's parameters through the component, as the framework's own
    // controller did when the hosting connected it.
    m.connected = m.controllerPoint->connect(m.componentPoint) == kResultOk;
}

Vst3LateController::~Vst3LateController()
{
    auto& m = *mImpl;
    // Disconnecting needs both points, so it comes before the controller is terminated and the
    // references are released.
    if (m.connected)
        m.controllerPoint->disconnect(m.componentPoint);
    if (m.controller != nullptr)
        m.controller->terminate();
    releaseAndClear(m.componentPoint);
    releaseAndClear(m.controllerPoint);
    releaseAndClear(m.controller);
    // Closed last, since the release calls above run code that lives in this library.
    if (m.module != nullptr)
        ::dlclose(m.module);
}

bool Vst3LateController::ok() const noexcept
{
    return mImpl->connected;
}

void Vst3LateController::setParamNormalized(int index, double value)
{
    // Indices run from 0 to 56; 57 or -1 is ignored, as is every call without a connection.
    if (mImpl->connected && index >= 0 && index < parameterCount)
        mImpl->controller->setParamNormalized(mImpl->ids[std::size_t(index)], value);
}

} // namespace quandrel::test
