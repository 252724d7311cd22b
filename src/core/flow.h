#pragma once

// Every setup rule over a Snapshot: stage, checklist, health and menu status, AI connection states.
#include "core/flow_checklist.h"
#include "core/flow_connection.h"
#include "core/flow_health.h"
#include "core/flow_stage.h"
#include "core/snapshot.h"
