// The finance figures as C++ answers them for the viewed year and period. The director alone
// receives the expenses, salaries and balances; a secretary's answer has none of those keys.
export type FeeTrackingRow = {
  kind: "fee" | "activity";
  id: number;
  label: string;
  type: string;
  expected: number;
  collected: number;
  remaining: number;
};

export type MonthMovement = {
  month: string;
  label: string;
  income: number;
  expenses?: number;
  payroll?: number;
  outgoing?: number;
  balance?: number;
};

export type PupilDue = {
  id: number;
  class_id: number;
  name: string;
  class_name: string;
  expected: number;
  paid: number;
  remaining: number;
};

export type FinanceFigures = {
  director: boolean;
  from: string;
  to: string;
  reversedPeriod: boolean;
  monthsOfYear: number;
  income: number;
  target: number;
  paid: number;
  remaining: number;
  recovery: string;
  pupilCount: number;
  fees: FeeTrackingRow[];
  months: MonthMovement[];
  pupils: PupilDue[];
  expenses?: number;
  salaries?: number;
  spending?: number;
  balance?: number;
};

// The answer as it comes: a long list of dues comes packed, as the bridge packs its long lists.
export type FinanceAnswer = Omit<FinanceFigures, "pupils"> & { pupils: unknown };
