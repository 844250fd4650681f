// Device names against the established judge: a device-name table cut from Debian's pci.ids
// (vendors, devices, and for each subsystem an "O" line of its vendor before its "S" line, as
// tables made from pci.ids come), thousands of look-ups, each compared with what lspci says
// for the same ids. lspci reads the ids from a configuration-space dump this test writes. Runs
// natively over the host's files; lspci and pci.ids must be installed (packages pciutils and
// pci.ids): without them the test fails.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "tests/support/seams.h"

namespace {

constexpr char kPciIds[] = "/usr/share/misc/pci.ids";
// Every eighth vendor (and one whose subsystems share their vendor with the device): enough for
// thousands of look-ups while each stays short under the sanitizers.
constexpr size_t kVendorStride = 8;
// MakeTable takes this vendor wherever it stands in the list, even at an index that the stride
// passes over.
constexpr uint32_t kAtto = 0x117c;
// The test asserts that more than 2000 look-ups remain after this cap, so it can't be lowered to
// 2000 or less.
constexpr size_t kMostLookups = 3000;

// The vendor here is the subsystem's own vendor id, which may differ from that of the Vendor
// holding the device.
struct Subsystem {
    uint32_t vendor;
    uint32_t device;
    std::string name;
};
struct Device {
    uint32_t id;
    std::string name;
    std::vector<Subsystem> subsystems;
};
struct Vendor {
    uint32_t id;
    std::string name;
    std::vector<Device> devices;
};

// The vendor, device and subsystem lines of pci.ids, up to its class list; names with a ";"
// are left out, since the table format takes ";" for the start of a comment.
std::vector<Vendor> ReadPciIds(std::map<uint32_t, std::string>* vendorNames) {
    std::ifstream in(kPciIds);
    std::vector<Vendor> vendors;
    std::string line;
    // Set while reading the block of a vendor left out for its name; without it that vendor's
    // devices would be added to the last vendor kept.
    bool skipping = false;
    while (std::getline(in, line)) {
        // Empty lines must be dropped before the substr below: find_first_not_of would give npos
        // for them, and substr would throw.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The class list also indents its entries with tabs, so reading on would add them to the
        // last vendor as devices and subsystems.
        if (line.rfind("C ", 0) == 0) {
            break;
        }
        // The number of leading tabs is the level: 0 for a vendor, 1 for a device, 2 for a
        // subsystem.
        const size_t tabs = line.find_first_not_of('\t');
        const std::string rest = line.substr(tabs);
        const uint32_t id = static_cast<uint32_t>(strtoul(rest.substr(0, 4).c_str(), nullptr, 16));
        if (tabs == 0) {
            // Four hex digits and two spaces come before the name, hence offset 6.
            const std::string name = rest.substr(6);
            (*vendorNames)[id] = name;
            skipping = name.find(';') != std::string::npos;
            if (!skipping) {
                vendors.push_back(Vendor{id, name, {}});
            }
        } else if (tabs == 1 && !skipping && !vendors.empty()) {
            const std::string name = rest.substr(6);
            if (name.find(';') == std::string::npos) {
                vendors.back().devices.push_back(Device{id, name, {}});
            }
        } else if (tabs == 2 && !skipping && !vendors.empty() && !vendors.back().devices.empty()) {
            // A subsystem line holds two ids: "1234 5678  Name" gives vendor 0x1234 from offset 0,
            // device 0x5678 from offset 5 and the name from offset 11.
            const uint32_t device =
                static_cast<uint32_t>(strtoul(rest.substr(5, 4).c_str(), nullptr, 16));
            if (rest.find(';') == std::string::npos) {
                vendors.back().devices.back().subsystems.push_back(
                    Subsystem{id, device, rest.substr(11)});
            }
        }
    }
    return vendors;
}

std::string Hex4(uint32_t id) {
    char text[8];
    snprintf(text, sizeof text, "%04x", id);
    return text;
}

// The ids stand in the order vendor, device, subsystem vendor, subsystem device, which is also the
// argument order of BLLookupDeviceNames.
struct Lookup {
    uint32_t ids[4];
};

// The table in the library's format, and the look-ups to make: every subsystem of the chosen
// vendors, a subsystem id the device lacks under a subsystem vendor it has, the device with a
// subsystem vendor it does not list, and a device id the vendor lacks.
std::string MakeTable(const std::vector<Vendor>& vendors,
                      const std::map<uint32_t, std::string>& vendorNames,
                      std::vector<Lookup>* lookups, std::set<std::vector<uint32_t>>* subVendors) {
    std::string table = "; cut from " + std::string(kPciIds) + "\n";
    for (size_t i = 0; i < vendors.size(); ++i) {
        const Vendor& vendor = vendors[i];
        // The index counts only the vendors that ReadPciIds kept, so the choice is 0, 8, 16 and so
        // on within that list.
        if (i % kVendorStride != 0 && vendor.id != kAtto) {
            continue;
        }
        table += "V\t" + Hex4(vendor.id) + "\t" + vendor.name + "\n";
        std::set<uint32_t> deviceIds;
        for (const Device& device : vendor.devices) {
            deviceIds.insert(device.id);
            table += "D\t" + Hex4(device.id) + "\t" + device.name + "\n";
            // Subsystems written for this device, both ids packed into one number: vendor 0x1234
            // with device 0x5678 is 0x12345678.
            std::set<uint32_t> listed;
            for (const Subsystem& sub : device.subsystems) {
                const auto named = vendorNames.find(sub.vendor);
                // vendorNames also holds the names with a ";", so they are tested again here.
                // Without a usable vendor name there can be no "O" line, and the subsystem gets
                // neither a row nor a look-up.
                if (named == vendorNames.end() || named->second.find(';') != std::string::npos) {
                    continue;
                }
                table += "O\t" + Hex4(sub.vendor) + "\t" + named->second + "\n";
                table += "S\t" + Hex4(sub.device) + "\t" + sub.name + "\n";
                // Remembers that the table has an "O" line for this vendor under this device; the
                // test then expects that vendor's name when the subsystem id itself is unknown.
                subVendors->insert({vendor.id, device.id, sub.vendor});
                listed.insert(sub.vendor << 16 | sub.device);
                lookups->push_back(Lookup{{vendor.id, device.id, sub.vendor, sub.device}});
            }
            if (!device.subsystems.empty()) {
                const Subsystem& first = device.subsystems.front();
                // Searches down from 0xFFFE for an id not written above; if all 254 candidates
                // down to 0xFF01 were taken, this look-up would simply not be made.
                for (uint32_t other = 0xFFFE; other > 0xFF00; --other) {
                    if (listed.count(first.vendor << 16 | other) == 0) {
                        lookups->push_back(Lookup{{vendor.id, device.id, first.vendor, other}});
                        break;
                    }
                }
            }
            lookups->push_back(Lookup{{vendor.id, device.id, 0x1, 0x1}});
        }
        for (uint32_t missing = 0xFFFE; missing > 0xFF00; --missing) {
            if (deviceIds.count(missing) == 0) {
                lookups->push_back(Lookup{{vendor.id, missing, 0x1, 0x1}});
                break;
            }
        }
    }
    return table;
}

// Numbers the look-ups as PCI functions, 8 to a device and 32 devices to a bus, so that each gets
// its own slot. Index 2999 is bus 11, device 22, function 7: "0b:16.7".
std::string Slot(size_t index) {
    char slot[16];
    snprintf(slot, sizeof slot, "%02zx:%02zx.%zx", index / 256, (index / 8) % 32, index % 8);
    return slot;
}

// A configuration-space dump with one function per look-up, in lspci's "-x" form.
std::string MakeDump(const std::vector<Lookup>& lookups) {
    std::string dump;
    for (size_t i = 0; i < lookups.size(); ++i) {
        const uint32_t* id = lookups[i].ids;
        char text[512];
        // The ids are little-endian, so 0x1234 is written "34 12", and each must fit 16 bits.
        // Vendor and device open the header; the subsystem pair lies at 0x2C and 0x2E, where a
        // header of type 0 (the zero byte at 0x0E) keeps it.
        snprintf(text, sizeof text,
                 "%s Device\n"
                 "00: %02x %02x %02x %02x 00 00 00 00 00 00 00 00 00 00 00 00\n"
                 "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                 "20: 00 00 00 00 00 00 00 00 00 00 00 00 %02x %02x %02x %02x\n"
                 "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n",
                 Slot(i).c_str(), id[0] & 0xFF, id[0] >> 8, id[1] & 0xFF, id[1] >> 8, id[2] & 0xFF,
                 id[2] >> 8, id[3] & 0xFF, id[3] >> 8);
        dump += text;
    }
    return dump;
}

// lspci's name without its " [id]"; "Device [xxxx]" (unknown) gives "".
std::string NameOf(const std::string& field) {
    // Searches from the end because a name may hold brackets of its own: "Foo [Bar] [1234]" must
    // give "Foo [Bar]".
    const size_t bracket = field.rfind(" [");
    const std::string name = bracket != std::string::npos ? field.substr(0, bracket) : field;
    return name == "Device" || name == "Vendor" || name == "Unknown vendor" ? "" : name;
}

using Record = std::map<std::string, std::string>;

std::vector<Record> RunLspci(const std::string& dumpPath) {
    // With -vmm each record is a run of "Tag:\tvalue" lines closed by a blank line; -nn adds the
    // number in brackets that NameOf cuts off.
    const std::string command = "lspci -F " + dumpPath + " -i " + kPciIds + " -vmm -nn";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<Record> records;
    if (pipe == nullptr) {
        return records;
    }
    char line[1024];
    Record current;
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const size_t tab = text.find(":\t");
        // A line without a tag ends the record. The check for an empty record keeps repeated blank
        // lines from adding records, which would shift the pairing with the look-ups.
        if (tab == std::string::npos) {
            if (!current.empty()) {
                records.push_back(current);
                current.clear();
            }
            continue;
        }
        current[text.substr(0, tab)] = text.substr(tab + 2);
    }
    // Keeps the last record when the output ends without a blank line.
    if (!current.empty()) {
        records.push_back(current);
    }
    EXPECT_EQ(0, pclose(pipe)) << command;
    return records;
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // The result is kept so that the file is closed after a short write too; fclose is also
    // checked, since buffered data may fail only when it is flushed there.
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

class PciIds : public testing::Test {
protected:
    PciIds() {
        // The table path given to the library is a host path, so its streams are opened with the
        // host's fopen; the close call is replaced along with it, as such a stream must go to
        // fclose.
        seams_.Override(BLFileUtilOs(), &BLFileUtilOsCalls::openStream,
                        [](const char* path, const char* mode) { return fopen(path, mode); });
        seams_.Override(BLFileUtilOs(), &BLFileUtilOsCalls::closeStream,
                        [](FILE* stream) -> int32_t { return fclose(stream); });
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/fileutil_pciids_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~PciIds() override {
        // rmdir removes only an empty directory, so both files go first; unlink merely fails for
        // one that a test stopped early never wrote.
        unlink((dir_ + "/table.txt").c_str());
        unlink((dir_ + "/dump.txt").c_str());
        rmdir(dir_.c_str());
    }

    bltest::Seams seams_;
    std::string dir_;
};

TEST_F(PciIds, EveryLookupAgreesWithLspci) {
    struct stat status {};
    ASSERT_EQ(0, stat(kPciIds, &status)) << "package pci.ids is not installed";
    ASSERT_EQ(0, system("lspci --version >/dev/null 2>&1")) << "package pciutils is not installed";

    std::map<uint32_t, std::string> vendorNames;
    const std::vector<Vendor> vendors = ReadPciIds(&vendorNames);
    std::vector<Lookup> lookups;
    std::set<std::vector<uint32_t>> subVendors;
    const std::string table = MakeTable(vendors, vendorNames, &lookups, &subVendors);
    if (lookups.size() > kMostLookups) {
        lookups.resize(kMostLookups);
    }
    // Guards against a nearly empty parse, with which the loop below would pass while comparing
    // next to nothing.
    ASSERT_GT(lookups.size(), 2000u);
    const std::string dumpPath = dir_ + "/dump.txt";
    ASSERT_TRUE(WriteText(dumpPath, MakeDump(lookups)));
    const std::vector<Record> records = RunLspci(dumpPath);
    // The loop indexes records by look-up number, so a different count must stop the test here.
    ASSERT_EQ(lookups.size(), records.size());

    const std::string tablePath = dir_ + "/table.txt";
    ASSERT_TRUE(WriteText(tablePath, table));

    size_t bySubsystem = 0;
    size_t bySubVendor = 0;
    for (size_t i = 0; i < lookups.size(); ++i) {
        const uint32_t* id = lookups[i].ids;
        const Record& lspci = records[i];
        ASSERT_EQ(Slot(i), lspci.at("Slot"));
        // The expected name is the most specific one the table can give: the subsystem's, else its
        // vendor's if the device has an "O" line for it, else the device's. For a listed vendor
        // with the unused id 0xFFFE, lspci says "Device [fffe]", NameOf makes that "", and the
        // vendor's name is expected.
        std::string expectedDevice = NameOf(lspci.at("SDevice"));
        if (!expectedDevice.empty()) {
            ++bySubsystem;
        } else if (subVendors.count({id[0], id[1], id[2]}) != 0) {
            expectedDevice = NameOf(lspci.at("SVendor"));
            ++bySubVendor;
        } else {
            expectedDevice = NameOf(lspci.at("Device"));
        }
        char vendor[512];
        char device[512];
        // Set anew for each look-up, so every call starts from the full buffer sizes whatever the
        // one before left in them.
        uint32_t vendorSize = sizeof vendor;
        uint32_t deviceSize = sizeof device;
        const BLStatus result = BLLookupDeviceNames(id[0], id[1], id[2], id[3], tablePath.c_str(),
                                                    vendor, &vendorSize, device, &deviceSize);
        const std::string what =
            Hex4(id[0]) + ":" + Hex4(id[1]) + " " + Hex4(id[2]) + ":" + Hex4(id[3]);
        // A device id that the vendor lacks leaves no expected name: the call must then fail with
        // an empty device text, yet still give the vendor's name.
        EXPECT_EQ(expectedDevice.empty() ? BLS_CREATE_FAILED : BLS_OK, result) << what;
        EXPECT_EQ(NameOf(lspci.at("Vendor")), vendor) << what;
        EXPECT_EQ(expectedDevice, device) << what;
    }
    // Shows that both the subsystem and the subsystem-vendor cases were really exercised, and not
    // just the plain device name.
    EXPECT_GT(bySubsystem, 1000u);
    EXPECT_GT(bySubVendor, 100u);
}

} // namespace
