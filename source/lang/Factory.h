#pragma once

#include <map>

namespace lang {

// Makes products by key: one creator per key, the latest registration wins.
template <class Product, class Key, class Creator>
class Factory
{
public:
    using CreatorMap = std::map<Key, Creator>;

    void registerCreator(const Key& key, const Creator& creator) { m_creators[key] = creator; }

    // A default Product (null for a pointer) when no creator has that exact key.
    Product create(const Key& key) const
    {
        auto it = m_creators.find(key);
        if (it == m_creators.end())
            return Product();
        return it->second();
    }

    bool has(const Key& key) const { return m_creators.find(key) != m_creators.end(); }
    const CreatorMap& creators() const noexcept { return m_creators; }

private:
    CreatorMap m_creators;
};

} // namespace lang
