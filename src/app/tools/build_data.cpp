// pixmarsh_build_data: files the build makes from the program's own tables.
//   presets DIR      the shipped presets, one NAME.ini each (DIR's old *.ini go)
//   form-texts FILE  the control table's texts marked for the translation
//                    template, as a C++ file that only lupdate reads
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "profile/form_controls.h"
#include "profile/presets.h"
#include "profile/profile_file.h"

namespace {

int writePresets(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".ini") fs::remove(entry.path());
    for (const pix::ShippedPreset& preset : pix::shippedPresets())
        pix::writeProfileFile(dir + "/" + preset.name + ".ini", pix::presetFileLines(preset));
    return 0;
}

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

int writeFormTexts(const std::string& file) {
    using namespace pix;
    std::set<std::string> seen;
    std::ofstream out(file);
    out << "// Made by pixmarsh_build_data from the control table; read by lupdate only.\n";
    auto mark = [&](const char* text) {
        if (!text || !*text || !seen.insert(text).second) return;
        out << "QT_TRANSLATE_NOOP(\"pix::FormPage\", " << quoted(text) << ")\n";
    };
    for (FormGroup g : {FormGroup::Resizing, FormGroup::Manipulation, FormGroup::Captioning, FormGroup::Saving})
        mark(groupTitle(g));
    for (const FormControl& c : formControls()) {
        mark(c.label);
        mark(c.tooltip);
        mark(c.companion.text);
        mark(c.companion.tooltip);
        for (const ListItem& item : c.items) mark(item.label);
    }
    return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "presets") == 0) return writePresets(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "form-texts") == 0) return writeFormTexts(argv[2]);
    std::fputs("usage: pixmarsh_build_data presets DIR | form-texts FILE\n", stderr);
    return 2;
}
