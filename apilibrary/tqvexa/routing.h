// The routing of every exported operation, from the interface table.
#ifndef APILIBRARY_TQVEXA_ROUTING_H
#define APILIBRARY_TQVEXA_ROUTING_H

#include "apilibrary/tqvexa/dispatch.h"

namespace tqvexa {

// See TQVEXA_EXPORTS for what each route means.
enum class Route { Own, Base, IpmFirst, Family, Rbq4Info, LogEvent, Unlocked, Refused };

struct Routing {
    Route route;
    int wxl, rbq, ipm, base; // slot per group; kNoSlot where the route uses none
};

// The exported operations, named after their functions, in export order.
namespace op {
#define TQVEXA_OPERATION_ENUM(name, route, wxl, rbq, ipm, base) name,
enum Operation { TQVEXA_EXPORTS(TQVEXA_OPERATION_ENUM) };
#undef TQVEXA_OPERATION_ENUM
} // namespace op

// A slot of the column's own group, or -1 for slot::None: a slot of another group in a column
// does not compile.
constexpr int kNoSlot = -1;
constexpr int WxlColumn(slot::WxlSlot s) {
    return s;
}
constexpr int RbqColumn(slot::RbqSlot s) {
    return s;
}
constexpr int IpmColumn(slot::IpmSlot s) {
    return s;
}
constexpr int BaseColumn(slot::BaseSlot s) {
    return s;
}
constexpr int WxlColumn(slot::NoSlot) {
    return kNoSlot;
}
constexpr int RbqColumn(slot::NoSlot) {
    return kNoSlot;
}
constexpr int IpmColumn(slot::NoSlot) {
    return kNoSlot;
}
constexpr int BaseColumn(slot::NoSlot) {
    return kNoSlot;
}

#define TQVEXA_ROUTING(name, route, wxl, rbq, ipm, base)                                           \
    {Route::route, WxlColumn(slot::wxl), RbqColumn(slot::rbq), IpmColumn(slot::ipm),               \
     BaseColumn(slot::base)},
constexpr Routing kRoutes[] = {TQVEXA_EXPORTS(TQVEXA_ROUTING)};
#undef TQVEXA_ROUTING

constexpr const Routing& RouteOf(op::Operation operation) {
    return kRoutes[operation];
}

} // namespace tqvexa

#endif
