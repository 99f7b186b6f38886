// What a year-scoped screen says first: no year to work on, or a closed year that is read-only.
export type NoticeYear = { label: string; status: string };

export function YearNotice({ year }: { year: NoticeYear | null | undefined }) {
  if (!year) {
    return <div className="notice warning">Créez et activez une année scolaire pour utiliser ce module.</div>;
  }
  if (year.status === "closed") {
    return <div className="notice neutral">{"Année " + year.label + " clôturée : consultation uniquement."}</div>;
  }
  return null;
}
