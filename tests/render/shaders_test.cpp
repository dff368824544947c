/*
 * Checks how shader text is put together before it reaches the GPU, by comparing strings only. A
 * small made-up library exercises the include rules and the constants put in front of a module.
 * The built-in table is then assembled module by module, and last comes the rewrite of the scene
 * depth declaration for multisampling.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/shaders.h"

namespace kor::render {
namespace {

// The modules are chosen for their edge cases: a and b include each other, self includes itself,
// and others vary the spacing, line endings or target of the include. `compare` decides whether
// shadow.wgsl is served as itself or replaced by shadow_off.wgsl.
ShaderLibrary tiny(bool compare = true) {
  ShaderLibrary lib;
  lib.compare = compare;
  lib.modules = {
      {"a.wgsl", "#include \"b.wgsl\"\nA\n"},
      {"b.wgsl", "#include \"a.wgsl\"\nB"},
      {"self.wgsl", "#include \"self.wgsl\"\nS\n"},
      {"indent.wgsl", " \t #include   \"b.wgsl\"  \nI\n"},
      {"comment.wgsl", "// #include \"b.wgsl\"\nC\n"},
      {"bare.wgsl", "#include\n"},
      {"crlf.wgsl", "x\r\n#include \"b.wgsl\"\r\ny\r\n"},
      {"missing.wgsl", "#include \"nowhere.wgsl\"\n"},
      {"shadow.wgsl", "ON\n"},
      {"shadow_off.wgsl", "OFF\n"},
      {"lit.wgsl", "#include \"shadow.wgsl\"\n#include \"shadow_off.wgsl\"\nL\n"},
  };
  return lib;
}

TEST(Shaders, IncludesExpandOnceEach) {
  struct Case {
    const char* name;
    bool compare;
    Result<std::string> want;
  };
  // Without compare, lit.wgsl gets shadow_off.wgsl in place of shadow.wgsl, and its own later
  // include of shadow_off.wgsl adds nothing because that module has been seen: "OFF" appears once.
  // An include with no name is not skipped but fails as a lookup of nothing.
  const Case cases[] = {
      {"a.wgsl", true, "B\nA\n"},  // b's include of a adds nothing: a is already seen
      {"self.wgsl", true, "S\n"},
      {"indent.wgsl", true, "A\nB\nI\n"},  // b brings a before its own line
      {"comment.wgsl", true, "// #include \"b.wgsl\"\nC\n"},
      {"crlf.wgsl", true, "x\nA\nB\ny\n"},  // no line keeps its carriage return
      {"bare.wgsl", true, std::unexpected(Error{"shader not found: "})},
      {"missing.wgsl", true, std::unexpected(Error{"shader not found: nowhere.wgsl"})},
      {"nothing.wgsl", true, std::unexpected(Error{"shader not found: nothing.wgsl"})},
      {"lit.wgsl", true, "ON\nOFF\nL\n"},
      {"lit.wgsl", false, "OFF\nL\n"},
      {"shadow.wgsl", false, "OFF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShaderLibrary lib = tiny(c.compare);
    auto got = shaders::preprocess(lib, c.name);
    // Compares the whole result, so failing cases must match the error text as well.
    EXPECT_EQ(got, c.want);
  }
}

TEST(Shaders, PrefixPrintsTheMapAsAShortNumber) {
  const ShaderLibrary lib = tiny();
  // The three constants come before the module's text, and the map prints without a decimal point:
  // -1, not -1.0.
  EXPECT_EQ(shaders::module(lib, "shadow.wgsl", false, -1, false),
            Result<std::string>("const LITE: bool = false;\nconst MAP_ONLY: f32 = -1;\n"
                                "const LIGHT_GROUND: bool = false;\nON\n"));
  EXPECT_EQ(shaders::module(lib, "shadow.wgsl", true, 3, true),
            Result<std::string>("const LITE: bool = true;\nconst MAP_ONLY: f32 = 3;\n"
                                "const LIGHT_GROUND: bool = true;\nON\n"));
  // A missing module gives the bare error, with no constants in front.
  EXPECT_EQ(shaders::module(lib, "gone.wgsl", true, 3, true),
            Result<std::string>(std::unexpected(Error{"shader not found: gone.wgsl"})));
}

TEST(Shaders, BuiltInTableAssemblesEveryModule) {
  const ShaderLibrary lib = ShaderLibrary::make();
  // The count and the three positions pin the table's contents and order, so adding or moving a
  // module means updating them.
  ASSERT_EQ(lib.modules.size(), 32u);
  EXPECT_EQ(lib.modules.front().first, "air.wgsl");
  EXPECT_EQ(lib.modules[5].first, "globals.wgsl");
  EXPECT_EQ(lib.modules.back().first, "world.wgsl");
  for (const auto& [name, source] : lib.modules) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(source.empty());
    EXPECT_TRUE(shaders::preprocess(lib, name).has_value());
  }
  // The skin brings the mesh with its shadow module; its own include of it adds nothing.
  auto skin = shaders::preprocess(lib, "skin.wgsl");
  ASSERT_TRUE(skin);
  const std::string decl = "var shadow_map: texture_depth_2d;";
  // Equal first and last positions mean the declaration occurs at most once. They are also equal
  // when it is absent, as both are then npos, so the next check is needed to prove it is there.
  EXPECT_EQ(skin->find(decl), skin->rfind(decl));
  EXPECT_NE(skin->find(decl), std::string::npos);
  EXPECT_LT(skin->find("struct MeshIn"), skin->find("fn vs_skin"));
}

TEST(Shaders, SceneDepthMultisampledOnlyFromTwoSamples) {
  const std::string text = "@group(2) @binding(3) var scene_depth: texture_2d<f32>;\n";
  // One sample leaves the text untouched; with four only the texture type changes, while the
  // group, binding and name stay.
  EXPECT_EQ(shaders::scene_depth_for(text, 1), text);
  EXPECT_EQ(shaders::scene_depth_for(text, 4),
            "@group(2) @binding(3) var scene_depth: texture_multisampled_2d<f32>;\n");
}

}  // namespace
}  // namespace kor::render
