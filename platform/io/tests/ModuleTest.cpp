// SPDX-License-Identifier: MIT

#include "platform/io/Module.h"

#include <cfenv>
#include <gtest/gtest.h>
#include <string>

using ravlo::io::Module;

namespace {

// The C math library: linked into every test program, so it is loaded, and
// it exports a function whose answer tells the binding is right.
constexpr const char* kLoadedLibrary = "libm.so.6";

TEST(Module, FindsAFunctionOfALoadedLibraryByName) {
    Module module = Module::findLoaded(kLoadedLibrary);
    ASSERT_TRUE(module);
    double (*root)(double) = nullptr;
    ASSERT_TRUE(module.find("sqrt", root));
    EXPECT_EQ(root(9.0), 3.0);
    EXPECT_EQ(module.find("no_such_function_here"), nullptr);
}

TEST(Module, MissingModulesAreEmptyAndFindNothing) {
    for (const char* name : {"/nonexistent/libnothing.so", "libnothing-at-all.so"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Module::load(name));
        EXPECT_FALSE(Module::findLoaded(name));
        EXPECT_EQ(Module::load(name).find("sqrt"), nullptr);
    }
}

TEST(Module, FolderOfTellsTheFolderOfTheModuleHoldingAnAddress) {
    const void* root = Module::findLoaded(kLoadedLibrary).find("sqrt");
    ASSERT_NE(root, nullptr);
    const std::string folder = Module::folderOf(root);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The folder found loads the library again by its full name.
    EXPECT_TRUE(Module::load(folder + kLoadedLibrary));
}

TEST(Module, MovingHandsTheHoldOver) {
    Module first = Module::load(kLoadedLibrary);
    ASSERT_TRUE(first);
    Module second = std::move(first);
    EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_NE(second.find("sqrt"), nullptr);
    second.keep();
    EXPECT_FALSE(second);
}

TEST(Module, LoadingKeepsTheCallersRoundingMode) {
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    Module module = Module::load(RAVLO_ROUNDING_MODULE);
    ASSERT_TRUE(module);
    int (*loaded)() = nullptr;
    ASSERT_TRUE(module.find("ravlo_rounding_module_loaded", loaded));
    EXPECT_EQ(loaded(), 1); // its initialiser did change the mode
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    std::fesetround(FE_TONEAREST);
}

} // namespace
