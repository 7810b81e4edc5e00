// CReq (coclass Req): the COM class of a requirement, on the entity level of the entity-related
// items (its row in idl/marvalis/requirements_rows.idl; the level's members reach the entity part,
// the data object is an ExtensibleEntityBase<CKxBaseReq>, made by the requirement factory through
// the creator the folder's list registers). The alert members are those of its data object's
// alert part (KxAlertableEntity).
#pragma once

#include "defects/alerts/alertable_entity.h"
#include "framework/extensible_entity_base.h"
#include "requirements/req_data.h"
#include "requirements_rows_classes.h"

class CReq : public KxAlertableEntity<CReq, KxImplements_Req<CReq>> {};
