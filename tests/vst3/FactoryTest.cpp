// The module's entry points, its factory and the class it registers, through the VST3
// interfaces of the bundle loaded from disk.

#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace qvtest;

namespace
{

using FactoryTest = FactoryFixture;

// Checks the module's dynamic symbol table. Sorting the names first makes the comparison
// independent of listing order, and any extra export makes the equality fail.
TEST(ModuleTest, ExportsOnlyTheThreeEntryPoints)
{
  std::vector<std::string> names = ExportedSymbols(kModulePath);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));

  // The loaded module is also searched by name: both lookups must come back empty, so a host
  // asking for either name finds nothing.
  Module module;
  EXPECT_EQ(module.Symbol("InitModule"), nullptr);
  EXPECT_EQ(module.Symbol("DeinitModule"), nullptr);
}

TEST(ModuleTest, BundleCarriesTheEditorsFilesDirectlyInResources)
{
  namespace fs = std::filesystem;
  // kModulePath is the binary inside the bundle. Two parent_path steps climb past the binary and
  // its folder to the level that holds Resources.
  const fs::path resources = fs::path(kModulePath).parent_path().parent_path() / "Resources";
  std::vector<std::string> names;
  // A trailing slash marks folders, so a subfolder appears under its own name and fails the
  // comparison instead of passing unseen.
  for (const auto& e : fs::directory_iterator(resources))
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Background@2x.png", "BlueBtn@2x.png", "BypassBtn@2x.png",
                                             "CorrMeter@2x.png", "LimiterBtn@2x.png", "OFL.txt", "Poppins-Medium.ttf",
                                             "TrimKnob@2x.png", "WidthKnob@2x.png", "WidthKnobBkg@2x.png"}));
}

// Entry and exit are counted: each Enter raises the count and each Exit lowers it. An Exit at zero
// returns false, both before any entry and after two entries and two exits.
TEST(ModuleTest, EntryAndExitNest)
{
  Module module;
  EXPECT_FALSE(module.Exit()) << "an exit without an entry is refused";
  EXPECT_TRUE(module.Enter());
  EXPECT_TRUE(module.Enter());
  EXPECT_TRUE(module.Exit());
  EXPECT_TRUE(module.Exit());
  EXPECT_FALSE(module.Exit());
  EXPECT_TRUE(module.Enter()) << "the module can be entered again after the last exit";
  EXPECT_TRUE(module.Exit());
}

TEST_F(FactoryTest, FactoryInformation)
{
  PFactoryInfo info;
  ASSERT_EQ(mFactory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Varnhollow");
  EXPECT_EQ(info.flags, 16);
  // The url and email only need to be non-empty.
  EXPECT_GT(std::strlen(info.url), 0u);
  EXPECT_GT(std::strlen(info.email), 0u);
  // A null buffer is refused with kInvalidArgument rather than written through.
  EXPECT_EQ(mFactory->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, OneClassWithItsInformation)
{
  // Exactly one class is registered, so index 0 is the only valid index below.
  ASSERT_EQ(mFactory->countClasses(), 1);

  PClassInfo info;
  ASSERT_EQ(mFactory->getClassInfo(0, &info), kResultOk);
  // The class id is compared byte for byte, all 16 bytes, against the fixtures' kClassID.
  EXPECT_EQ(std::memcmp(info.cid, kClassID, 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Quorvane");

  IPluginFactory2* f2 = nullptr;
  // The same class is read again through IPluginFactory2 and then IPluginFactory3. Each
  // queryInterface adds a reference, which is given back with release before the next step.
  ASSERT_EQ(mFactory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2)), kResultOk);
  PClassInfo2 info2;
  ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, kClassID, 16), 0);
  EXPECT_EQ(info2.classFlags, 2u);
  EXPECT_STREQ(info2.subCategories, "Fx|Spatial");
  // The class's own vendor field is empty here, while the factory's vendor is set.
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.7.2");
  f2->release();

  IPluginFactory3* f3 = nullptr;
  ASSERT_EQ(mFactory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfoW infoW;
  ASSERT_EQ(f3->getClassInfoUnicode(0, &infoW), kResultOk);
  // The wide-string fields go through ToUtf8 to compare with the same texts as the 8-bit fields.
  // subCategories stays 8-bit in PClassInfoW.
  EXPECT_EQ(ToUtf8(infoW.name), "Quorvane");
  EXPECT_EQ(ToUtf8(infoW.version), "1.0.0");
  EXPECT_EQ(ToUtf8(infoW.sdkVersion), "VST 3.7.2");
  EXPECT_STREQ(infoW.subCategories, "Fx|Spatial");
  EXPECT_EQ(infoW.classFlags, 2u);
  f3->release();

  // -1 is below the range, 1 is one past the single class and 1000 is far past it; each must be
  // refused.
  for (int32 bad : {-1, 1, 1000})
  {
    EXPECT_EQ(mFactory->getClassInfo(bad, &info), kInvalidArgument) << bad;
    EXPECT_EQ(mFactory->getClassInfo(0, nullptr), kInvalidArgument);
  }
}

TEST_F(FactoryTest, SameFactoryWhileHeldNewOneAfterLastRelease)
{
  // While mFactory is held, asking the module again yields the same pointer and adds a reference
  // to it.
  IPluginFactory* again = mModule.Factory();
  EXPECT_EQ(again, mFactory);
  // Two references from the two calls: one more makes three, and two releases leave one.
  EXPECT_EQ(mFactory->addRef(), 3u);
  EXPECT_EQ(mFactory->release(), 2u);
  EXPECT_EQ(again->release(), 1u);
  EXPECT_EQ(mFactory->release(), 0u);
  // The count reached zero above; clearing mFactory keeps the fixture from releasing it a second
  // time.
  mFactory = nullptr;

  // The next call makes a fresh factory (one reference) with the same information.
  mFactory = mModule.Factory();
  ASSERT_NE(mFactory, nullptr);
  // Once the count has reached zero, Factory builds a new object. This addRef returning 2 shows
  // the new object starts with one reference.
  EXPECT_EQ(mFactory->addRef(), 2u);
  EXPECT_EQ(mFactory->release(), 1u);
  PFactoryInfo info;
  mFactory->getFactoryInfo(&info);
  EXPECT_STREQ(info.vendor, "Varnhollow");
  EXPECT_EQ(mFactory->countClasses(), 1);
}

TEST_F(FactoryTest, InstanceReferenceCounts)
{
  void* obj = nullptr;
  // createInstance takes the class id as the string from ClassIDString.
  ASSERT_EQ(mFactory->createInstance(ClassIDString(), IComponent::iid, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  // The host holds exactly the one reference it was given.
  EXPECT_EQ(component->addRef(), 2u);
  EXPECT_EQ(component->release(), 1u);

  // Every interface of the single component is the same object with a shared count.
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  ASSERT_EQ(component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
  ASSERT_EQ(component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
  // After the two queries, the one object holds four references: the host's original, one for each
  // queried interface, and this addRef. The releases then count down 3, 2, 1, 0.
  EXPECT_EQ(component->addRef(), 4u);
  component->release();
  EXPECT_EQ(processor->release(), 2u);
  EXPECT_EQ(controller->release(), 1u);
  EXPECT_EQ(component->release(), 0u);
}

TEST_F(FactoryTest, EveryCreateGivesANewInstanceForEachInterface)
{
  // FUnknown::iid is asked for as well, and each request must give a separate object.
  const FUID wanted[] = {IComponent::iid, IAudioProcessor::iid, IEditController::iid, FUnknown::iid};
  std::vector<FUnknown*> made;
  for (const FUID& iid : wanted)
  {
    void* obj = nullptr;
    ASSERT_EQ(mFactory->createInstance(ClassIDString(), iid.toTUID(), &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    made.push_back(static_cast<FUnknown*>(obj));
  }
  for (size_t i = 0; i < made.size(); ++i)
    for (size_t j = i + 1; j < made.size(); ++j)
      EXPECT_NE(made[i], made[j]);
  // Each release reaching zero shows that each object was created with exactly one reference and
  // shares its count with none of the others.
  for (FUnknown* u : made)
    EXPECT_EQ(u->release(), 0u);
}

TEST_F(FactoryTest, UnknownClassOrInterfaceGivesNoObject)
{
  uint8_t otherClass[16];
  std::memcpy(otherClass, kClassID, 16);
  // Flipping the lowest bit of the last byte gives a class id one bit away from the real one.
  otherClass[15] ^= 1;
  // obj starts non-null, so the check after the call proves a failed create writes nullptr instead
  // of leaving obj as it was.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_NE(mFactory->createInstance(reinterpret_cast<const char*>(otherClass), IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);

  obj = reinterpret_cast<void*>(0x1);
  // The right class with an interface the instance lacks gives kNoInterface, again with obj
  // cleared.
  EXPECT_EQ(mFactory->createInstance(ClassIDString(), IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // A null class id or a null output pointer is refused with kInvalidArgument.
  EXPECT_EQ(mFactory->createInstance(nullptr, IComponent::iid, &obj), kInvalidArgument);
  EXPECT_EQ(mFactory->createInstance(ClassIDString(), IComponent::iid, nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, InitializeOnceTerminateAndInitializeAgain)
{
  HostApplication host; // outlives the instance, which holds it until terminate
  // Instance comes already initialized, which is why the next initialize is refused.
  Instance instance(mFactory);
  EXPECT_EQ(instance.Component()->initialize(&host), kResultFalse) << "a second initialize is refused";
  EXPECT_EQ(instance.Controller()->getParameterCount(), 13);
  // Values that differ from the defaults, in the plug-in and in the host's view.
  ASSERT_EQ(instance.SetState(MakeState({1, 10, 20, 30, 40, 200, 0, 0, 3, 1, 1.5}, 1)), kResultOk);
  // Terminate, then initialize again, must keep the state set above.
  EXPECT_EQ(instance.Component()->terminate(), kResultOk);
  EXPECT_NE(instance.Component()->terminate(), kResultOk) << "a second terminate is refused";
  EXPECT_EQ(instance.Component()->initialize(&host), kResultOk);
  EXPECT_EQ(instance.Controller()->getParameterCount(), 13) << "the list is built once per initialize";
  // After re-initialize there is again one unit, one program list and one audio bus each way, not
  // a doubled set.
  EXPECT_EQ(instance.Units()->getUnitCount(), 1);
  EXPECT_EQ(instance.Units()->getProgramListCount(), 1);
  EXPECT_EQ(instance.Component()->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(instance.Component()->getBusCount(kAudio, kOutput), 1);
  // The plug-in kept its values, and the host's view shows them.
  EXPECT_EQ(instance.GetState(), MakeState({1, 10, 20, 30, 40, 200, 0, 0, 3, 1, 1.5}, 1));
  // Host values are normalized. Width 10 on 0..100 gives 0.1, Master Width 200 on 0..300 gives
  // 2/3, and Output Trim 3 dB on -6..6 gives (3 + 6) / 12 = 0.75.
  EXPECT_DOUBLE_EQ(instance.HostValue(1), 0.1);
  EXPECT_NEAR(instance.HostValue(5), 2.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(instance.HostValue(8), 0.75);
  EXPECT_DOUBLE_EQ(instance.HostValue(kHostBypassID), 1.0);
}

TEST_F(FactoryTest, ReleasedWithoutTerminateGivesBackTheHostsObjects)
{
  // Host and handler each start with one reference, their own, because HostObject's count begins
  // at 1.
  HostApplication host;
  ComponentHandler handler;
  void* obj = nullptr;
  ASSERT_EQ(mFactory->createInstance(ClassIDString(), IComponent::iid, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_EQ(component->initialize(&host), kResultOk);
  IEditController* controller = nullptr;
  ASSERT_EQ(component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  // setComponentHandler makes the controller take a reference, so the handler's count rises above
  // 1.
  EXPECT_GT(handler.mRefs.load(), 1u);
  controller->release();
  // The component is released without terminate. Counts back at 1 show that every reference the
  // plug-in took on the handler and the host was given back.
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(handler.mRefs.load(), 1u);
  EXPECT_EQ(host.mRefs.load(), 1u);
}

TEST_F(FactoryTest, TerminateWithoutInitializeIsRefused)
{
  // The false leaves the instance without initialize, so terminate has nothing to end.
  Instance instance(mFactory, false);
  EXPECT_NE(instance.Component()->terminate(), kResultOk);
}

} // namespace
