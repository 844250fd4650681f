// The product list: keys, ids and where each install path comes from; conversions between keys
// and ids, and the names of the products' environment variables.
#include "brenlib/paths/paths_internal.h"
#include "brenlib/text/bltext.h"

#include <cstring>

namespace blpaths {

namespace {

// A null subkey goes with a source other than OwnKey, for which BLProductRegistryPath does not
// read it. BL_PRODUCT_COUNT must match the rows: a row left zeroed would hand a null key to strlen
// in BLProductIdByKey.
constexpr ProductRow kProducts[BL_PRODUCT_COUNT] = {
    {"ulmo", BL_PRODUCT_ULMO, RegistrySource::SuiteParent, nullptr},
    {"peku", BL_PRODUCT_PEKU, RegistrySource::OwnKey,
     "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\PEKU"},
    {"NvCorvex", BL_PRODUCT_CORVEX, RegistrySource::OwnKey,
     "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\Corvex"},
    {"vexa", BL_PRODUCT_VEXA, RegistrySource::OwnKey,
     "SOFTWARE\\Tavrin Computer Corporation\\TavrinVEXA"},
    {"kivo", BL_PRODUCT_KIVO, RegistrySource::OwnKey,
     "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\KIVO"},
    {"brenlib", BL_PRODUCT_BRENLIB, RegistrySource::SharedBelow, nullptr},
    {"Sondarium", BL_PRODUCT_SONDARIUM, RegistrySource::OwnKey,
     "SOFTWARE\\Tavrin Computer Corporation\\Tavrin YOLT"},
};

constexpr char kVariableSuffix[] = "installpath";

// Folds ASCII letters alone, whatever the locale; other characters pass unchanged.
char FoldCase(char c, bool upper) {
    if (upper && c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 'A');
    }
    if (!upper && c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 'a');
    }
    return c;
}

} // namespace

// The count is not passed along, so callers stop at BL_PRODUCT_COUNT.
const ProductRow* ProductRows() {
    return kProducts;
}

const ProductRow* FindProduct(int32_t productId) {
    for (const ProductRow& row : kProducts) {
        if (row.id == productId) {
            return &row;
        }
    }
    return nullptr;
}

// Leaves out untouched when the name does not fit. "ulmo" gives 4 + 11 = 15 characters and so
// needs a capacity of 16.
bool VariableName(const char* key, bool upper, char* out, size_t capacity) {
    const size_t keyLength = std::strlen(key);
    const size_t length = keyLength + sizeof kVariableSuffix - 1;
    if (length + 1 > capacity) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Key and suffix are read as one string, so the folding covers both: "NvCorvex" becomes
        // "nvcorvexinstallpath" or "NVCORVEXINSTALLPATH".
        const char c = i < keyLength ? key[i] : kVariableSuffix[i - keyLength];
        out[i] = FoldCase(c, upper);
    }
    out[length] = 0;
    return true;
}

} // namespace blpaths

extern "C" {

// A null key and an unknown key both answer 0.
int32_t BLProductIdByKey(const char* productKey) {
    if (productKey == nullptr) {
        return 0;
    }
    for (const blpaths::ProductRow& row : blpaths::kProducts) {
        // Comparing the terminator too makes a longer or shorter key differ.
        const auto bound = static_cast<uint32_t>(std::strlen(row.key) + 1);
        if (BLStrNICmp(row.key, productKey, bound) == 0) {
            return row.id;
        }
    }
    return 0;
}

// The caller owns the copy and frees it with BLMemFree. The key comes back in the table's
// spelling, and an unknown id gives null.
char* BLProductKeyById(int32_t productId) {
    const blpaths::ProductRow* row = blpaths::FindProduct(productId);
    return row != nullptr ? BLStrDup(row->key) : nullptr;
}

} // extern "C"
