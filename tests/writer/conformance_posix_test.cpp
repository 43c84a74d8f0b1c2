// Every sample order's invoice passes the official XRechnung 3.0 rules (UBL 2.1 schema, EN 16931 and
// KoSIT Schematron) of the conformance kit, a bash script run through the shell.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "common/scratch_folder.h"
#include "writer/sample_orders.h"

namespace {

std::filesystem::path conformanceKit()
{
    if (const char* dir = std::getenv("XRECHNUNG_CONFORMANCE_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return std::filesystem::path(XR_SOURCE_DIR).parent_path() / "shared" / "conformance";
}

bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::string quoted(const std::filesystem::path& path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

TEST(Conformance, EverySampleOrderPassesTheOfficialRules)
{
    const auto validate = conformanceKit() / "validate";
    if (!std::filesystem::exists(validate)) {
        if (underCI())
            FAIL() << "conformance kit missing: " << validate;
        GTEST_SKIP() << "conformance kit missing: " << validate;
    }

    ScratchFolder folder;
    const auto database = copySampleDatabase(folder.path());
    std::string command = quoted(validate);
    for (const int id : sampleOrderIds()) {
        const auto file = folder.path() / ("order-" + std::to_string(id) + ".xml");
        std::ofstream(file, std::ios::binary) << InvoiceFileText(generateSample(id, database));
        command += " " + quoted(file);
    }
    const auto report = folder.path() / "report.txt";
    command += " > " + quoted(report) + " 2>&1";

    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitCode == 2 && !underCI())
        GTEST_SKIP() << "the conformance kit cannot run here:\n" << output;
    EXPECT_EQ(exitCode, 0) << output;
}

} // namespace
