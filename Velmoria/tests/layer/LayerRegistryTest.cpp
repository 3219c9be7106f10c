// Layer modules loaded from a temporary plug-in folder, the live-layer
// registry and the layer exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <velmoria/D3d9Manager.h>
#include <velmoria/Layers.h>

#include "FixtureLayer.h"
#include "PluginFolder.h"
#include "builtin/DefaultLayer.h"
#include "layer/LayerRegistry.h"

namespace {

// Loads fixture plug-ins from a temporary folder and checks how layers are created, counted,
// broadcast to and destroyed. A module name is joined to the plug-in path, the module found there
// gets a record in the registry, and its factory makes the layer. Many tests use a registry of
// their own; those that call the exports share the one behind GetLayerRegistry, so they compare
// totals with earlier readings. The plug-in path, current module and manager live outside any
// local registry and must be put back or set before use. FixtureStats shows what a module saw, and
// the fixture record what reached one layer.
std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : u"(null)"; }

// Valid only where a FixtureLayerRecord lies at the start of the layer. That also holds for an
// extending layer built on TestLayer's template, because the extension comes after the template's
// record.
FixtureLayerRecord* Data(Layer* layer) { return reinterpret_cast<FixtureLayerRecord*>(layer); }

// Records are looked up by the module's full path, while CreateLayerInModule takes the bare name,
// so the folder has to supply the path.
const LayerModule* ModuleNamed(const LayerRegistry& registry, const PluginFolder& folder,
                               const char* name) {
  return registry.FindLayerModule(folder.PathOf(name).c_str());
}

TEST(LayerRegistry, LoadsAndInitialisesAModuleOnceForManyLayers) {
  PluginFolder folder({"TestLayer"});
  FixtureStats* stats = folder.Stats("TestLayer");
  ASSERT_NE(stats, nullptr);
  {
    // The registry sits in an inner scope so that its destructor runs before the last checks,
    // which expect the one Terminate call to come from there.
    LayerRegistry registry;
    Layer* layers[3];
    // Positions are i and 2 * i, so the third layer must report 2 and 4; swapped coordinates or
    // another layer's values would show.
    for (int i = 0; i < 3; ++i) {
      layers[i] = registry.CreateLayerInModule(u"TestLayer", i, 2 * i, 16, 8);
      ASSERT_NE(layers[i], nullptr);
    }
    EXPECT_EQ(stats->initializeCalls, 1);
    EXPECT_EQ(stats->instantiations, 3);
    EXPECT_EQ(stats->lastManager, 0) << "no Direct3D frame buffer: no manager";
    ASSERT_EQ(registry.ModuleCount(), 1u);
    const LayerModule* module = registry.ModuleAt(0);
    EXPECT_EQ(module, ModuleNamed(registry, folder, "TestLayer"));
    EXPECT_EQ(Text(module->classId), u"Dawnlace.Test.TestLayer");
    EXPECT_EQ(module->liveCount, 3);
    EXPECT_EQ(module->createdCount, 3);
    EXPECT_EQ(layers[2]->GetX(layers[2]), 2);
    EXPECT_EQ(layers[2]->GetY(layers[2]), 4);
    EXPECT_EQ(layers[2]->GetWidth(layers[2]), 16);

    // The middle layer goes first, so removal has to work away from both ends of the creation
    // order. The live count drops to 2, while the created count stays at 3 because it only records
    // creations.
    EXPECT_EQ(registry.DestroyLayerInModule(layers[1]), 1);
    EXPECT_EQ(module->liveCount, 2);
    EXPECT_EQ(module->createdCount, 3);
    EXPECT_EQ(registry.TotalLive(), 2);
    EXPECT_EQ(registry.TotalCreated(), 3);
    EXPECT_EQ(stats->releases, 1);
    registry.DestroyLayerInModule(layers[0]);
    registry.DestroyLayerInModule(layers[2]);
    // Losing its last layer does not terminate a module; it stays ready for further layers until
    // the registry goes.
    EXPECT_EQ(stats->terminateCalls, 0);
  }
  EXPECT_EQ(stats->terminateCalls, 1) << "the registry's teardown terminates its modules";
  EXPECT_EQ(stats->initializeCalls, 1);
}

// A frame buffer's manager as far as the forwarding needs it: each call
// answers something of this manager's own.
class StandInManager final : public d3d9::ID3d9Manager {
 public:
  // The tag marks every number and pointer this manager answers with, so a forwarded call can be
  // traced to its instance. Tag 0x12 gives 0x13 for ChooseFormat(1), 0x120 for the device and
  // 0x1200 for the screen layer. Those two pointers are only compared and must not be
  // dereferenced.
  explicit StandInManager(uintptr_t tag) : tag_(tag) {}
  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT) override { return D3DFORMAT(tag_ + formatClass); }
  const WCHAR* GetFormatName(D3DFORMAT) override { return name_; }
  const WCHAR* GetErrorText(HRESULT) override { return name_; }
  bool CopyDeviceInfo(d3d9::DeviceInfo* out) override {
    *out = d3d9::DeviceInfo{};
    out->valid = 1;
    out->maxTextureWidth = uint32_t(tag_);
    return true;
  }
  IDirect3DDevice9* GetDevice() override { return reinterpret_cast<IDirect3DDevice9*>(tag_ << 4); }
  // Returns the caller's own matrix, as the test expects of the forwarding manager too; only _41
  // departs from the identity.
  D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) override {
    D3DXMatrixIdentity(out);
    out->_41 = float(tag_);
    return out;
  }
  Layer* GetScreenLayer() override { return reinterpret_cast<Layer*>(tag_ << 8); }

 private:
  uintptr_t tag_;
  const WCHAR name_[2] = {u'A', 0};
};

// A plug-in stays loaded while frame buffers come and go: the manager its
// Initialize receives is one it may keep for the life of the process, which
// answers as the frame buffer's manager of the moment does, and with no
// frame buffer answers "nothing there" instead of reaching freed memory.
TEST(LayerRegistry, InitializeReceivesAManagerThatFollowsTheFrameBuffersOne) {
  PluginFolder folder({"TestLayer"});
  FixtureStats* stats = folder.Stats("TestLayer");
  ASSERT_NE(stats, nullptr);
  StandInManager first(0x12), second(0x34);
  // Has to come before the first layer is made, because creating it loads the module and runs
  // Initialize with the manager of that moment.
  SetLayerModuleManager(&first);
  {
    LayerRegistry registry;
    Layer* layer = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
    ASSERT_NE(layer, nullptr);
    registry.DestroyLayerInModule(layer);
  }
  EXPECT_EQ(stats->initializeCalls, 1);
  // What Initialize received is the forwarding manager and not the address of first. That is why
  // the pointer can still be used after the registry is gone and second has taken over.
  auto* kept = reinterpret_cast<d3d9::ID3d9Manager*>(stats->lastManager);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept, GetPluginManager());

  struct Case {
    const char* what;
    d3d9::ID3d9Manager* current;
    uintptr_t tag;  // 0: none
  };
  // The same kept pointer is asked in each round while the manager behind it changes. For tag 0
  // the shifts and casts already give null or zero, but ChooseFormat needs its own branch, since 0
  // + 1 would be 1, and so do the texts, which become empty strings rather than null.
  for (const Case& c : {Case{"the first frame buffer", &first, 0x12}, Case{"a new frame buffer", &second, 0x34},
                        Case{"no frame buffer", nullptr, 0}}) {
    SCOPED_TRACE(c.what);
    SetLayerModuleManager(c.current);
    EXPECT_EQ(GetLayerModuleManager(), c.current);
    EXPECT_EQ(kept->ChooseFormat(1, D3DFMT_UNKNOWN), c.tag != 0 ? D3DFORMAT(c.tag + 1) : D3DFMT_UNKNOWN);
    EXPECT_EQ(Text(kept->GetFormatName(D3DFMT_A8R8G8B8)), c.tag != 0 ? u"A" : u"");
    EXPECT_EQ(Text(kept->GetErrorText(E_FAIL)), c.tag != 0 ? u"A" : u"");
    d3d9::DeviceInfo info{};
    EXPECT_EQ(kept->CopyDeviceInfo(&info), c.tag != 0);
    EXPECT_EQ(info.maxTextureWidth, uint32_t(c.tag));
    EXPECT_EQ(kept->GetDevice(), reinterpret_cast<IDirect3DDevice9*>(c.tag << 4));
    D3DXMATRIX transform;
    EXPECT_EQ(kept->GetScreenTransform(&transform), &transform);
    // With no frame buffer the expected value is 0, so the forwarding manager must fill the matrix
    // even when it has nobody to ask.
    EXPECT_EQ(transform._41, float(c.tag));
    EXPECT_EQ(kept->GetScreenLayer(), reinterpret_cast<Layer*>(c.tag << 8));
  }
  // The last round left the current manager null, which is also what clears this process-wide
  // setting for later tests.
  EXPECT_EQ(GetPluginManager(), nullptr) << "a module loaded without a frame buffer gets no manager";
}

TEST(LayerRegistry, CountsLayersPerModuleClass) {
  PluginFolder folder({"TestLayer", "WideLayer"});
  LayerRegistry registry;
  // Creation alternates between the modules, yet only two records may appear, in the order of
  // first loading. A later layer joins the record its module already has.
  Layer* a1 = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  Layer* b1 = registry.CreateLayerInModule(u"WideLayer", 0, 0, 1, 1);
  Layer* a2 = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  Layer* b2 = registry.CreateLayerInModule(u"WideLayer", 0, 0, 1, 1);
  ASSERT_TRUE(a1 && a2 && b1 && b2);
  ASSERT_EQ(registry.ModuleCount(), 2u);
  const LayerModule* a = registry.ModuleAt(0);
  const LayerModule* b = registry.ModuleAt(1);
  EXPECT_EQ(Text(a->classId), u"Dawnlace.Test.TestLayer");
  EXPECT_EQ(Text(b->classId), u"Dawnlace.Test.WideLayer");

  registry.DestroyLayerInModule(b1);
  // Destroying b1 must find the module that made it: WideLayer falls to 1 live of 2 created, while
  // TestLayer keeps its 2.
  EXPECT_EQ(a->liveCount, 2);
  EXPECT_EQ(b->liveCount, 1);
  EXPECT_EQ(b->createdCount, 2);
  EXPECT_EQ(registry.TotalLive(), 3);
  EXPECT_EQ(registry.BuiltinLive(), 0);
  registry.DestroyLayerInModule(a1);
  registry.DestroyLayerInModule(a2);
  registry.DestroyLayerInModule(b2);
  EXPECT_EQ(a->liveCount, 0);
  EXPECT_EQ(b->liveCount, 0);
  EXPECT_EQ(registry.TotalLive(), 0);
  EXPECT_EQ(registry.TotalCreated(), 4);
}

TEST(LayerRegistry, BuiltInLayersAreCountedApartAndNeverBelowZero) {
  PluginFolder folder({"TestLayer"});
  // With no current module, a null name and an empty name both lead to the built-in layer.
  SetLayerModule(u"");
  LayerRegistry registry;
  Layer* builtin = registry.CreateLayerInModule(nullptr, 1, 2, 8, 4);
  Layer* alsoBuiltin = registry.CreateLayerInModule(u"", 0, 0, 8, 4);
  Layer* plugin = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  ASSERT_TRUE(builtin && alsoBuiltin && plugin);
  EXPECT_EQ(Text(builtin->GetClassId()), u"Velmoria.Quellwater.DefaultLayer.1");
  EXPECT_EQ(registry.BuiltinLive(), 2);
  EXPECT_EQ(registry.BuiltinCreated(), 2);
  EXPECT_EQ(registry.TotalLive(), 3);
  EXPECT_EQ(registry.TotalCreated(), 3);

  EXPECT_EQ(registry.DestroyLayerInModule(builtin), 1);
  // The repeated destroys return 0 and leave the counts alone. Subtracting on each of the four
  // calls would take the built-in count from 2 to -2.
  EXPECT_EQ(registry.DestroyLayerInModule(builtin), 0);
  EXPECT_EQ(registry.DestroyLayerInModule(alsoBuiltin), 1);
  EXPECT_EQ(registry.DestroyLayerInModule(alsoBuiltin), 0);
  EXPECT_EQ(registry.BuiltinLive(), 0);
  EXPECT_EQ(registry.BuiltinCreated(), 2);
  EXPECT_EQ(registry.ModuleAt(0)->liveCount, 1);
  EXPECT_EQ(registry.TotalLive(), 1);
  registry.DestroyLayerInModule(plugin);
}

TEST(LayerRegistry, TheEngineNamedAsALayerModuleMakesBuiltInLayers) {
  const std::u16string savedPath = GetPluginPath();
  // The slash is added here because module names are appended to the path as they are. The
  // previous path is restored at the end of the test.
  SetPluginPath(testsupport::W(std::string(ENGINE_PLUGIN_DIR) + "/").c_str());
  {
    LayerRegistry registry;
    Layer* layer = registry.CreateLayerInModule(u"Velmoria", 0, 0, 4, 4);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Text(layer->GetClassId()), u"Velmoria.Quellwater.DefaultLayer.1");
    ASSERT_EQ(registry.ModuleCount(), 1u);
    EXPECT_EQ(registry.ModuleAt(0)->liveCount, 1) << "counted under the engine's own record";
    EXPECT_EQ(registry.BuiltinLive(), 0);
    EXPECT_EQ(registry.DestroyLayerInModule(layer), 1);
    EXPECT_EQ(registry.ModuleAt(0)->liveCount, 0);
    EXPECT_EQ(registry.BuiltinLive(), 0);
  }
  // As the current module, its template is the built-in one.
  Layer* layer = CreateLayer(u"Velmoria", 0, 0, 1, 1);
  // This layer also loads the module into the shared registry. Without that the size check below
  // would prove little, since a current module that is not loaded gets the built-in template as
  // well.
  ASSERT_NE(layer, nullptr);
  SetLayerModule(u"Velmoria");
  EXPECT_EQ(GetTemplateLayerSize(), static_cast<int>(sizeof(DefaultLayerRecord)));
  DestroyLayer(layer);
  SetLayerModule(u"");
  SetPluginPath(savedPath.c_str());
}

TEST(LayerRegistry, ResetAndRestoreReachExactlyTheLiveLayers) {
  PluginFolder folder({"TestLayer", "WideLayer"});
  LayerRegistry registry;
  Layer* first = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  Layer* second = registry.CreateLayerInModule(u"WideLayer", 0, 0, 1, 1);
  Layer* doomed = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  ASSERT_TRUE(first && second && doomed);
  // Destroyed layers leave the list before they are freed: the broadcast
  // must not touch them (the sanitizer build would catch a freed access).
  ASSERT_EQ(registry.DestroyLayerInModule(doomed), 1);
  // The pointer is already dangling, so IsLive may compare the address but must not read through
  // it.
  EXPECT_FALSE(registry.IsLive(doomed));

  registry.ResetAllLayers();
  EXPECT_EQ(Data(first)->resets, 1);
  EXPECT_EQ(Data(second)->resets, 1);
  EXPECT_EQ(Data(first)->restores, 0);
  // One reset and two restores leave the counters at 1 and 2, so a broadcast that reached the
  // wrong command would show.
  registry.RestoreAllLayers();
  registry.RestoreAllLayers();
  EXPECT_EQ(Data(first)->restores, 2);
  EXPECT_EQ(Data(second)->restores, 2);
  EXPECT_EQ(Data(second)->resets, 1);
  registry.DestroyLayerInModule(first);
  registry.DestroyLayerInModule(second);
}

TEST(LayerRegistry, DestroyingALayerThatIsNotLiveDoesNothing) {
  PluginFolder folder({"TestLayer"});
  FixtureStats* stats = folder.Stats("TestLayer");
  ASSERT_NE(stats, nullptr);
  LayerRegistry registry;
  // A second layer stays alive so that a wrong decrement is visible; with nothing live, a count
  // held at zero could hide it.
  Layer* kept = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  Layer* layer = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  ASSERT_TRUE(kept && layer);
  ASSERT_EQ(registry.DestroyLayerInModule(layer), 1);

  // Destroyed already: not released again, no count moves.
  EXPECT_EQ(registry.DestroyLayerInModule(layer), 0);
  // A record the registry never made, with a Release slot that must not run.
  Layer stranger{};
  stranger.Release = [](Layer*) -> int {
    ADD_FAILURE() << "Release of a layer the registry does not own";
    return 1;
  };
  EXPECT_EQ(registry.DestroyLayerInModule(&stranger), 0);
  EXPECT_EQ(registry.DestroyLayerInModule(nullptr), 0);

  EXPECT_EQ(stats->releases, 1);
  EXPECT_EQ(registry.ModuleAt(0)->liveCount, 1);
  EXPECT_EQ(registry.TotalLive(), 1);
  EXPECT_EQ(registry.BuiltinLive(), 0);
  registry.DestroyLayerInModule(kept);
}

TEST(LayerRegistry, MissingOrIncompleteModulesMakeNoLayer) {
  PluginFolder folder({"NoFactoryLayer"});
  LayerRegistry registry;
  // The second attempt shows that a failed load leaves nothing behind that changes the next
  // answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(registry.CreateLayerInModule(u"Missing", 0, 0, 1, 1), nullptr);
    EXPECT_EQ(registry.ModuleCount(), 0u) << "a module that did not load is not kept";
  }
  // Loaded, but without a factory: no layer, no count.
  EXPECT_EQ(registry.CreateLayerInModule(u"NoFactoryLayer", 0, 0, 1, 1), nullptr);
  // The library did load, so its record stays even though no layer came from it; the class id
  // remains null because no layer supplied one.
  ASSERT_EQ(registry.ModuleCount(), 1u);
  EXPECT_EQ(registry.ModuleAt(0)->createdCount, 0);
  EXPECT_EQ(registry.ModuleAt(0)->classId, nullptr);
  EXPECT_EQ(registry.TotalCreated(), 0);
}

TEST(LayerRegistry, ModuleNamesOfAnyLengthAreRefusedCleanly) {
  PluginFolder folder({"TestLayer"});
  LayerRegistry registry;
  // These names go straight to the registry, without the cut to 259 characters that SetLayerModule
  // makes, so path building must cope with their full length.
  for (size_t length : {259u, 1100u, 5000u}) {
    const std::u16string name(length, u'q');
    EXPECT_EQ(registry.CreateLayerInModule(name.c_str(), 0, 0, 1, 1), nullptr) << length;
  }
  EXPECT_EQ(registry.ModuleCount(), 0u);
}

TEST(LayerExports, PluginFolderIsJoinedWithoutASeparator) {
  PluginFolder folder({"TestLayer"});
  const std::u16string withSlash = GetPluginPath();
  ASSERT_EQ(withSlash.back(), u'/');
  LayerRegistry registry;
  // Without the slash the folder's last part and the module name run together: "dir" and
  // "TestLayer" would be looked for as "dirTestLayer". The same registry succeeds once the slash
  // is back.
  SetPluginPath(withSlash.substr(0, withSlash.size() - 1).c_str());
  EXPECT_EQ(registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1), nullptr);
  SetPluginPath(withSlash.c_str());
  Layer* layer = registry.CreateLayerInModule(u"TestLayer", 0, 0, 1, 1);
  EXPECT_NE(layer, nullptr);
  registry.DestroyLayerInModule(layer);
}

TEST(LayerExports, NameSettersKeepAtMost259Characters) {
  const std::u16string savedPath = GetPluginPath();
  const std::u16string savedModule = GetLayerModule();
  EXPECT_EQ(SetPluginPath(u"./elsewhere/"), 0);
  EXPECT_EQ(Text(GetPluginPath()), u"./elsewhere/");
  const std::u16string tooLong(300, u'p');
  // A nonzero result does not mean that nothing changed: a path that is too long is cut and
  // stored, while a null one leaves the old path in place.
  EXPECT_NE(SetPluginPath(tooLong.c_str()), 0);
  EXPECT_EQ(Text(GetPluginPath()), tooLong.substr(0, 259));
  EXPECT_NE(SetPluginPath(nullptr), 0);
  EXPECT_EQ(Text(GetPluginPath()), tooLong.substr(0, 259)) << "a null folder changes nothing";

  EXPECT_EQ(SetLayerModule(u"Prismet"), 0);
  EXPECT_EQ(Text(GetLayerModule()), u"Prismet");
  EXPECT_NE(SetLayerModule(tooLong.c_str()), 0);
  EXPECT_EQ(Text(GetLayerModule()).size(), 259u);
  // Null is a valid request here, unlike for SetPluginPath: it returns 0 and clears the name.
  EXPECT_EQ(SetLayerModule(nullptr), 0);
  EXPECT_EQ(Text(GetLayerModule()), u"") << "null makes the built-in layer current";

  SetPluginPath(savedPath.c_str());
  SetLayerModule(savedModule.c_str());
}

TEST(LayerExports, DestroyLayerTwiceReleasesOnce) {
  PluginFolder folder({"TestLayer"});
  FixtureStats* stats = folder.Stats("TestLayer");
  ASSERT_NE(stats, nullptr);
  Layer* layer = CreateLayer(u"TestLayer", 0, 0, 4, 4);
  ASSERT_NE(layer, nullptr);
  // Read after the creation, so the expected drop of one holds whatever else the shared registry
  // contains.
  const int32_t liveBefore = GetLayerRegistry().TotalLive();
  EXPECT_EQ(DestroyLayer(layer), 1);
  EXPECT_EQ(DestroyLayer(layer), 0);
  EXPECT_EQ(DestroyLayer(nullptr), 0);
  EXPECT_EQ(stats->releases, 1);
  EXPECT_EQ(GetLayerRegistry().TotalLive(), liveBefore - 1);
}

TEST(LayerTemplate, ComesFromTheCurrentModule) {
  PluginFolder folder({"TestLayer", "WideLayer"});
  // Not loaded yet: the built-in template stands in.
  SetLayerModule(u"WideLayer");
  const int builtinSize = GetTemplateLayerSize();
  SetLayerModule(u"");
  EXPECT_EQ(GetTemplateLayerSize(), builtinSize);
  EXPECT_EQ(builtinSize, static_cast<int>(sizeof(DefaultLayerRecord)));
  {
    // The caller provides the storage, sized by GetTemplateLayerSize. The nonzero fill keeps a
    // field that was never written from passing as a zeroed one.
    std::vector<unsigned char> buffer(builtinSize, 0xCD);
    auto* templ = reinterpret_cast<Layer*>(buffer.data());
    GetTemplateLayer(templ);
    EXPECT_EQ(Text(templ->GetClassId()), u"Velmoria.Quellwater.DefaultLayer.1");
    EXPECT_EQ(templ->head.refCount, 1);
    EXPECT_EQ(templ->Release(templ), 1);
  }

  // SetLayerModule only picks a module by name. Creating a layer from each is what loads them, so
  // that their own templates can answer.
  Layer* narrow = CreateLayer(u"TestLayer", 0, 0, 1, 1);
  Layer* wide = CreateLayer(u"WideLayer", 0, 0, 1, 1);
  ASSERT_TRUE(narrow && wide);
  SetLayerModule(u"TestLayer");
  const int narrowSize = GetTemplateLayerSize();
  SetLayerModule(u"WideLayer");
  const int wideSize = GetTemplateLayerSize();
  EXPECT_EQ(narrowSize, static_cast<int>(sizeof(FixtureLayerRecord)));
  // The records differ in size, which makes it visible which module's template was used.
  EXPECT_EQ(wideSize, narrowSize + 328);

  std::vector<unsigned char> buffer(wideSize, 0xCD);
  auto* templ = reinterpret_cast<Layer*>(buffer.data());
  GetTemplateLayer(templ);
  EXPECT_EQ(Text(templ->GetClassId()), u"Dawnlace.Test.WideLayer");
  EXPECT_EQ(templ->head.refCount, 1);
  EXPECT_EQ(templ->GetAlpha(templ), 255);
  EXPECT_EQ(templ->Release(templ), 1) << "the template's Release keeps the record";

  DestroyLayer(narrow);
  DestroyLayer(wide);
}

TEST(LayerTemplate, ExtendingModuleBuildsOnTheCurrentModule) {
  PluginFolder folder({"TestLayer", "WideLayer", "ExtendingLayer"});
  FixtureStats* templateStats = folder.Stats("TestLayer");
  FixtureStats* extendingStats = folder.Stats("ExtendingLayer");
  ASSERT_TRUE(templateStats && extendingStats);
  Layer* base = CreateLayer(u"TestLayer", 0, 0, 1, 1);  // loads the template module
  ASSERT_NE(base, nullptr);
  // The template module has to be loaded and current before the extending layer is made, since
  // that creation builds on the current module's template.
  SetLayerModule(u"TestLayer");

  Layer* layer = CreateLayer(u"ExtendingLayer", 3, 4, 50, 60);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(Text(layer->GetClassId()), u"Dawnlace.Test.ExtendingLayer");
  EXPECT_EQ(layer->GetX(layer), 3);
  EXPECT_EQ(layer->GetHeight(layer), 60);
  EXPECT_EQ(layer->Invoke(layer, u"SetExtValue", 1234, 0), 1);
  // Commands the plug-in does not answer reach the template's Invoke.
  EXPECT_EQ(layer->Invoke(layer, u"Echo", 40, 2), 42);
  // A command that neither the plug-in nor the template knows ends in 0.
  EXPECT_EQ(layer->Invoke(layer, u"Unknown", 1, 1), 0);
  // Draw goes through to the template's Draw.
  EXPECT_EQ(layer->Draw(layer, base, 1, 2, 3, 4, 5, 6, 7, 8), 1);
  // The counter belongs to the template's part of the record, so it proves that the template's own
  // Draw ran on this layer.
  EXPECT_EQ(Data(layer)->drawCount, 1);
  // The broadcast reaches it through the template's Invoke.
  GetLayerRegistry().ResetAllLayers();
  EXPECT_EQ(Data(layer)->resets, 1);

  // Another current module with a larger record: the extension stays where
  // it was put when the layer was made.
  Layer* wide = CreateLayer(u"WideLayer", 0, 0, 1, 1);
  ASSERT_NE(wide, nullptr);
  SetLayerModule(u"WideLayer");
  // An offset worked out afresh from the current module would start from WideLayer's larger record
  // and miss the stored 1234.
  EXPECT_EQ(layer->Invoke(layer, u"GetExtValue", 0, 0), 1234);

  const LayerModule* extending =
      GetLayerRegistry().FindLayerModule(folder.PathOf("ExtendingLayer").c_str());
  ASSERT_NE(extending, nullptr);
  EXPECT_EQ(extending->liveCount, 1);
  // One destroy has to run two Release functions, the plug-in's and the saved template one. The
  // base layer is still alive here, so TestLayer's single release can only come from this layer.
  EXPECT_EQ(DestroyLayer(layer), 1);
  EXPECT_EQ(extending->liveCount, 0);
  EXPECT_EQ(extendingStats->releases, 1);
  EXPECT_EQ(templateStats->releases, 1) << "the saved template Release ran";
  DestroyLayer(wide);
  DestroyLayer(base);
}

TEST(LayerTemplate, ModuleWithoutATemplateFailsTheExtendingCreation) {
  PluginFolder folder({"NoTemplateLayer", "ExtendingLayer"});
  Layer* base = CreateLayer(u"NoTemplateLayer", 0, 0, 1, 1);
  ASSERT_NE(base, nullptr);
  SetLayerModule(u"NoTemplateLayer");
  // A loaded module without a template reports 0; the built-in template steps in only for one that
  // is not loaded.
  EXPECT_EQ(GetTemplateLayerSize(), 0);
  const int32_t createdBefore = GetLayerRegistry().TotalCreated();
  EXPECT_EQ(CreateLayer(u"ExtendingLayer", 0, 0, 8, 8), nullptr);
  // A creation that fails must not be counted, even though the extending module itself is
  // available.
  EXPECT_EQ(GetLayerRegistry().TotalCreated(), createdBefore);
  DestroyLayer(base);
}

}  // namespace
