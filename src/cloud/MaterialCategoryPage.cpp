/*
 * Supplies the material pages with categories and their materials, taking each from the run's
 * caches first and from the service otherwise. Categories come first, since setGroups() fixes the
 * current index and loadCategory() looks up ids in _groups. Replies fill the caches before
 * checking whether the page is still there, so a later page can use them without a new request.
 */
#include "MaterialCategoryPage.h"

#include "DioManager.h"
#include "MaterialPageKit.h"
#include "MaterialRequest.h"

#include "ui/Toast.h"

MaterialCategoryPage::MaterialCategoryPage(QWidget *parent) : KState(parent), _tabRow(new CategoryTabRow(this))
{
    _tabRow->hide();
}

void MaterialCategoryPage::onFirstInit()
{
    // Read before setGroups(), which passes it to the row as the wanted position.
    _currentIndex = MaterialPages::lastGroupIndex();
    if (const auto &cached = CloudCaches::materialGroupList())
        setGroups(*cached);
    else
        getMaterialGroups();
}

void MaterialCategoryPage::getMaterialGroups()
{
    const Ref self = ref();
    // Gives null once the page has closed, so each reply must go through it before touching the
    // page.
    const auto page = [self] { return self.mounted() ? static_cast<MaterialCategoryPage *>(self.get()) : nullptr; };
    MaterialRequest::getMaterialGroups_V1(
        [page](const QList<ListGroupEntity> &groups) {
            CloudCaches::materialGroupList() = groups;
            if (MaterialCategoryPage *p = page()) {
                p->groupsReceived();
                p->setGroups(groups);
            }
        },
        [page](int code, const QString &message) {
            toast(message, -1);
            if (MaterialCategoryPage *p = page())
                p->requestFailed(DioManager::failNotice(code, message));
        });
}

void MaterialCategoryPage::setGroups(const QList<ListGroupEntity> &groups)
{
    _groups = groups;
    // The row returns the index it really used: a remembered 5 with only 3 groups becomes 0. It
    // sends no currentChanged for this.
    _currentIndex = _tabRow->showGroups(_groups, _currentIndex);
}

void MaterialCategoryPage::loadCategory(int index, std::function<void(const QList<MaterialEntity> &list)> onList)
{
    if (index < 0 || index >= _groups.size())
        return;
    const int id = _groups[index].id;
    MaterialPages::lastGroupIndex() = index;
    const auto &cache = MaterialPages::itemGroupListMap();
    // An empty list in the cache is a hit too, so a category without materials is not requested
    // again. On a hit onList runs before this call returns.
    if (const auto it = cache.constFind(id); it != cache.constEnd()) {
        onList(*it);
        return;
    }
    const Ref self = ref();
    const auto page = [self] { return self.mounted() ? static_cast<MaterialCategoryPage *>(self.get()) : nullptr; };
    // The reply is compared with _currentIndex, so the caller has to set that to index, or the
    // list is cached but not delivered.
    MaterialRequest::getMaterialListByType_V1(
        id,
        [page, id, index, onList](const QList<MaterialEntity> &list) {
            MaterialPages::itemGroupListMap().insert(id, list);
            // A reply for a category left meanwhile only fills the cache.
            if (MaterialCategoryPage *p = page(); p && p->_currentIndex == index)
                onList(list);
        },
        [page](int code, const QString &message) {
            toast(message, -1);
            if (MaterialCategoryPage *p = page())
                p->requestFailed(DioManager::failNotice(code, message));
        });
}
