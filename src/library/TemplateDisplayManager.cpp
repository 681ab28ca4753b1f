/*
 * One shared manager, created on first use and never deleted; every set emits changed, even with
 * an equal value.
 */
#include "TemplateDisplayManager.h"

TemplateDisplayManager &TemplateDisplayManager::instance()
{
    static TemplateDisplayManager *manager = new TemplateDisplayManager;
    return *manager;
}

void TemplateDisplayManager::setDisplayType(TemplateDisplayType type)
{
    _displayType = type;
    emit changed();
}
