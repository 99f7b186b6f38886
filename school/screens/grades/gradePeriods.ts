// The periods grades are entered for, in the order every screen offers them; the first is the
// default. Each period stands alone: none is made from the grades of another.
export const gradePeriods = ["1er trimestre", "2e trimestre", "3e trimestre", "Semestre 1", "Semestre 2", "Annuel"] as const;

export type GradePeriod = (typeof gradePeriods)[number];
