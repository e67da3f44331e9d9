// The program steps of the line and flow-field passes are in their units under engine/passes/.
#pragma once
