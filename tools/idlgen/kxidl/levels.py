"""The template levels a class can sit on (a coclass's on(Level)): per level, the C++ template
its generated skeleton derives from, the arguments it takes, the header declaring it and the
forwarding templates the level derives from, which the class instantiates once. Hand-written
classes sit on the levels too, so each interface of these lists is marked [forwarded] in its
description (a skeleton's own library would emit it anyway; others would not).

A class on a level may also derive from an implementing part: a class template that answers an
interface declared in C++ (cxx_declared), which the levels do not, for any class on a level of its
kind (a coclass line says implemented_by(Part)); PARTS lists them. An interface of the library that
the level has no part for takes a [part] line instead (skeletons.py).

Template arguments: {cls} the class, {data} its data class, {item} the entity class of a factory,
{itf} the coclass's default interface (the entity's or the factory's own interface)."""

ENTITY_HEADER = "framework/entity_com_levels.h"
FACTORY_HEADER = "framework/factory_com_levels.h"

# (interface, base of KxForward): "dual" is IDispatchImpl<I>, "plain" is I itself.
SIMPLE_KEY = [("{itf}", "dual"), ("IBaseField2", "dual"), ("IBaseField3", "dual"), ("IBaseField4", "dual"),
              ("_IBaseField", "plain"), ("_IBaseFieldInternal", "plain"), ("_IBaseFieldInternal2", "plain")]
OWNED = SIMPLE_KEY + [("IOwnedInternal", "plain")]
CHILD = OWNED + [("ISysTreeNode2", "dual"), ("IStringRepresentation", "dual")]
ERI = SIMPLE_KEY[:5]
EXTENSIBLE = [("_IBaseField", "plain"), ("IBaseFieldExMail", "dual"), ("IMailableEntity", "dual"),
              ("IBaseField2", "dual"), ("IBaseField3", "dual"), ("IBaseField4", "dual"), ("IAuditable", "dual"),
              ("ISubtypedEntity", "dual"), ("_IBaseFieldInternal2", "plain")]
FACTORY = [("{itf}", "dual"), ("IBaseFactory3", "dual"), ("ISupportEntitySubtypes", "dual"),
           ("ISupportCopyPaste4", "dual"), ("_ISupportGetAncestors", "plain"), ("ISupportCopyPaste2", "plain"),
           ("_IBaseFactory", "plain"), ("IBaseFactoryInternal2", "plain"), ("_ISupportGetChildrenLists", "plain"),
           ("_IFactorySupportBatchLock", "plain")]


class Level:
    def __init__(self, template, header, forwards, lines):
        self.template, self.header, self.forwards = template, header, forwards
        self.lines = lines  # the library's list of the lines its classes list (line_lists.py)

    def needs(self, arg):
        return "{" + arg + "}" in self.template


LEVELS = {
    "SimpleKeyField": Level("CKxSimpleKeyField<{cls}, {data}, {itf}>", ENTITY_HEADER, SIMPLE_KEY, "SimpleKeyFieldLevel"),
    "OwnedField": Level("CKxOwnedField<{cls}, {data}, {itf}>", ENTITY_HEADER, OWNED, "OwnedFieldLevel"),
    "DependentField": Level("CKxDependentField<{cls}, {data}, {itf}>", ENTITY_HEADER, OWNED, "DependentFieldLevel"),
    "ChildField": Level("CKxChildField<{cls}, {data}, {itf}>", ENTITY_HEADER, CHILD, "ChildFieldLevel"),
    "TreeField": Level("CKxTreeField<{cls}, {data}, {itf}>", ENTITY_HEADER, CHILD, "TreeFieldLevel"),
    "ERIField": Level("CERIField<{cls}, {data}, {itf}>", ENTITY_HEADER, ERI, "ERIFieldLevel"),
    "ExtensibleEntity": Level("ExtensibleEntityStub<{cls}>", ENTITY_HEADER, EXTENSIBLE, "ExtensibleEntityLevel"),
    "BaseFactory": Level("CKxBaseFactory<{item}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "FactoryRootLevel"),
    "BaseFactoryEx": Level("CKxBaseFactoryEx<{item}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "BaseFactoryExLevel"),
    "SimpleKeyFactory": Level("CKxSimpleKeyFactory<{item}, {data}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "SimpleKeyFactoryLevel"),
    "OwnedFactory": Level("CKxBaseOwnedFactory<{item}, {data}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "OwnedFactoryLevel"),
    "DependentFactory": Level("CKxBaseDependentFactory<{item}, {data}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "DependentFactoryLevel"),
    "ChildFactory": Level("CKxBaseChildFactory<{item}, {data}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "ChildFactoryLevel"),
    "TreeFactory": Level("CKxBaseTreeFactory<{item}, {data}, {cls}, {itf}>", FACTORY_HEADER, FACTORY, "TreeFactoryLevel"),
}
# The generic stub factories over a factory level (its coclass says stub): their own map over it,
# and the forwarding templates it adds to the level's.
STUB_TEMPLATE = "KxFactoryStubTemplate<{level}>"
STUB_LINES = "FactoryStubLevel"
STUB_FORWARDS = [("IVersionedEntitiesFactory", "dual"), ("IMailableFactory", "dual")]
# The members whose shared body a factory class answers only when its coclass names them in
# shared(...) (KxSharedFactoryMembers, framework/factory_com_part.h).
SHARED_FACTORY_MEMBERS = ["MailEx", "ViewVersion", "CheckedOutEntitiesCount", "CheckOutEntities",
                          "UndoCheckOutEntities"]


class Part:
    """An implementing part: its template over the class ({cls}), its header, the interfaces it
    answers and the levels it serves (True: factory levels, False: entity levels, None: any)."""

    def __init__(self, template, header, interfaces, factory):
        self.template, self.header, self.interfaces, self.factory = template, header, interfaces, factory


PARTS = {
    # ReadReply reads a record of another table as a list reply of the factory's own.
    "FactoryInternalPart": Part("KxFactoryInternalPart<{cls}>", "framework/factory_internal_part.h",
                                {"IBaseFactoryInternal"}, factory=True),
    # The owner context of the factories of entity-related items.
    "ERIInternalPart": Part("KxBaseERIInternalPart<{cls}>", "instances/eri_internal_part.h",
                            {"IBaseERIInternal"}, factory=True),
}
