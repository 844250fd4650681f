#include "refmodules/emu/sel.h"
#include "refmodules/emu/bytes.h"

#include <cstring>

namespace tqvemu {
namespace {

bool Timestamped(uint8_t recordType) {
    return recordType == kSelSystemEvent || (recordType >= 0xC0 && recordType <= 0xDF);
}

bool IdInUse(const ControllerState& state, uint16_t id) {
    uint32_t index = 0;
    return SelFind(state, id, &index) && SelRecordId(state, index) == id;
}

// Ids run from 1 to 0xFFFE and skip those still in the log after wrapping.
uint16_t TakeId(ControllerState* state) {
    uint16_t id = state->selNextId;
    for (uint32_t tries = 0; tries <= state->selCount; ++tries) {
        if (id == kSelFirst || id == kSelLast) {
            id = 1;
        }
        if (!IdInUse(*state, id)) {
            break;
        }
        ++id;
    }
    state->selNextId = static_cast<uint16_t>(id + 1);
    return id;
}

} // namespace

uint8_t SelAdd(ControllerState* state, const uint8_t* record, uint32_t timestamp, uint16_t* id) {
    if (state->selCount >= kSelCapacity) {
        return kCcOutOfSpace;
    }
    uint8_t* stored = state->sel[state->selCount];
    std::memcpy(stored, record, kSelRecordBytes);
    *id = TakeId(state);
    Store<uint16_t>(stored, *id);
    if (Timestamped(stored[2])) {
        Store<uint32_t>(stored + 3, timestamp);
    }
    ++state->selCount;
    state->selLastAdd = timestamp;
    return 0;
}

bool SelFind(const ControllerState& state, uint16_t id, uint32_t* index) {
    if (state.selCount == 0) {
        return false;
    }
    if (id == kSelFirst || id == kSelLast) {
        *index = id == kSelFirst ? 0 : state.selCount - 1;
        return true;
    }
    for (uint32_t i = 0; i < state.selCount; ++i) {
        if (SelRecordId(state, i) == id) {
            *index = i;
            return true;
        }
    }
    return false;
}

uint16_t SelNextId(const ControllerState& state, uint32_t index) {
    return index + 1 < state.selCount ? SelRecordId(state, index + 1) : kSelLast;
}

void SelClear(ControllerState* state, uint32_t timestamp) {
    state->selCount = 0;
    state->selReservation = 0;
    state->selLastErase = timestamp;
}

uint16_t SelReserve(ControllerState* state) {
    uint16_t id = static_cast<uint16_t>(state->selReservation + 1);
    if (id == 0) {
        id = 1;
    }
    state->selReservation = id;
    return id;
}

uint8_t SelAddEvent(ControllerState* state, const SelEvent& event, uint8_t generator,
                    uint32_t timestamp) {
    uint8_t record[kSelRecordBytes] = {};
    record[2] = kSelSystemEvent;
    record[7] = generator;
    record[9] = 0x04; // event message format revision of IPMI 1.5 and 2.0
    record[10] = event.sensorType;
    record[11] = event.sensorNumber;
    record[12] = event.eventType;
    std::memcpy(record + 13, event.data, 3);
    uint16_t id = 0;
    return SelAdd(state, record, timestamp, &id);
}

} // namespace tqvemu
