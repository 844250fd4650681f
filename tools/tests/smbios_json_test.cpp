// SMBIOS structures as JSON: the decoder's fields as name/value pairs, and for an undecoded type
// its header bytes and its strings, whatever bytes the firmware put in them.
#include "tools/smbios_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Json(const uint8_t* bytes, uint8_t length, uint32_t total) {
    tqvemu::SmbiosStructure s = {};
    s.bytes = bytes;
    s.type = bytes[0];
    s.length = length;
    s.handle = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    s.totalLength = total;
    tqvtool::JsonWriter w;
    tqvtool::WriteStructureJson(w, s, 3, 2);
    EXPECT_TRUE(w.Complete());
    return w.Text();
}

TEST(SmbiosJson, UndecodedTypeKeepsHeaderAndEveryString) {
    const uint8_t oem[] = {200, 6, 0x34, 0x12, 0xAA, 0xBB, 'a', '"', 0x01, 0, 0xFF, 0, 0};
    const std::string json = Json(oem, 6, sizeof oem);
    EXPECT_EQ(0u, json.find("{\"handle\":4660,\"type\":200,\"length\":6,\"name\":\"OEM-specific "
                            "Type\",\"decoded\":false,\"fields\":[{\"name\":\"Header and Data\","
                            "\"value\":null,\"items\":[\"C8 06 34 12 AA BB\"]}"))
        << json;
    EXPECT_NE(std::string::npos,
              json.find("\"header\":[200,6,52,18,170,187],\"strings\":[\"a\\\"\\u0001\","
                        "\"\xEF\xBF\xBD\"]}"))
        << json;
}

TEST(SmbiosJson, DecodedTypeGivesFieldsAndHeadingsWithItems) {
    // BIOS Information; its characteristics are a heading with the lines below it as items.
    const uint8_t bios[] = {0,    26,   0x00, 0x00, 1,   2, 0x00, 0xF0, 3,    0xFF, 0x80,
                            0x00, 0x00, 0x00, 0,    0,   0, 0,    0x02, 0x06, 0xFF, 0xFF,
                            0x00, 0x00, 0,    0,    'V', 0, '1',  0,    'D',  0,    0};
    const std::string decoded = Json(bios, 26, sizeof bios);
    EXPECT_NE(std::string::npos, decoded.find("\"name\":\"BIOS Information\",\"decoded\":true,"
                                              "\"fields\":[{\"name\":\"Vendor\",\"value\":\"V\"}"))
        << decoded;
    EXPECT_NE(std::string::npos,
              decoded.find("{\"name\":\"Characteristics\",\"value\":null,\"items\":[\"PCI is "
                           "supported\""))
        << decoded;
}

} // namespace
