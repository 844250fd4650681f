// The registry keys of the products, as tests write them.
#ifndef BRENLIB_PATHS_TESTS_PRODUCT_KEYS_H
#define BRENLIB_PATHS_TESTS_PRODUCT_KEYS_H

namespace pathstest {

// Spells each product's registry key once, as a path without its root key, so that a test can name
// one product or loop over them all.
constexpr const char* kSharedKey = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\Shared";
constexpr const char* kYoltKey = "SOFTWARE\\Tavrin Computer Corporation\\Tavrin YOLT";
constexpr const char* kCorvexKey = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\Corvex";
constexpr const char* kPekuKey = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\PEKU";
constexpr const char* kVexaKey = "SOFTWARE\\Tavrin Computer Corporation\\TavrinVEXA";
constexpr const char* kKivoKey = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\KIVO";
// A key added above must be listed here too, or loops over the array miss it.
constexpr const char* kProductKeys[] = {kSharedKey, kYoltKey, kCorvexKey,
                                        kPekuKey,   kVexaKey, kKivoKey};

} // namespace pathstest

#endif
