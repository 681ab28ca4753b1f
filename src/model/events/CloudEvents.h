#pragma once

#include "model/events/EventBus.h"

#include <memory>

struct NetTemplate;

// The pointer entered (selected) or left a card of a cloud template grid; listHash tells
// the grids apart.
struct NetTemplateListSelectEvent : BusEvent {
    NetTemplateListSelectEvent(std::shared_ptr<const NetTemplate> netTemplate, bool selected, int listHash)
        : netTemplate(std::move(netTemplate)), selected(selected), listHash(listHash) {}
    std::shared_ptr<const NetTemplate> netTemplate;
    bool selected;
    int listHash;
};
