// The routing of every exported operation, from the interface table.
#ifndef APILIBRARY_TQVEXA_ROUTING_H
#define APILIBRARY_TQVEXA_ROUTING_H

#include "apilibrary/tqvexa/dispatch.h"

namespace tqvexa {

// See TQVEXA_EXPORTS for what each route means.
enum class Route { Own, Base, IpmFirst, Family, Rbq4Info, LogEvent, Unlocked, Refused };

struct Routing {
    Route route;
    int wxl, rbq, ipm, base; // slot per group; slot::None where the route uses none
};

// The exported operations, named after their functions, in export order.
namespace op {
#define TQVEXA_OPERATION_ENUM(name, route, wxl, rbq, ipm, base) name,
enum Operation { TQVEXA_EXPORTS(TQVEXA_OPERATION_ENUM) };
#undef TQVEXA_OPERATION_ENUM
} // namespace op

#define TQVEXA_ROUTING(name, route, wxl, rbq, ipm, base)                                           \
    {Route::route, slot::wxl, slot::rbq, slot::ipm, slot::base},
constexpr Routing kRoutes[] = {TQVEXA_EXPORTS(TQVEXA_ROUTING)};
#undef TQVEXA_ROUTING

constexpr const Routing& RouteOf(op::Operation operation) {
    return kRoutes[operation];
}

} // namespace tqvexa

#endif
