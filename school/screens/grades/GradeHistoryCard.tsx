import { memo, useState } from "react";
import { Card, EmptyState, Loading, SearchBox } from "../../../shell/kit";
import { GradeHistoryTable } from "./GradeHistoryTable";
import { useHistoryMatches } from "./gradeRows";
import { useGradeHistory } from "./useGradeHistory";

type Props = { yearId: number; viewing: boolean; refreshKey: unknown };

// The search in the year's grade history. It holds its own search, so that a key typed or an
// answer received draws this card again and not the grade entry below, and a grade typed below
// does not draw it again.
export const GradeHistoryCard = memo(function GradeHistoryCard({ yearId, viewing, refreshKey }: Props) {
  const [search, setSearch] = useState("");
  // The history is read only while a search is typed, and only for the pupils it names; the rows
  // of the previous key stay filtered here until the new answer comes, and the loading sign shows
  // only for an answer that is slow to come. The pupils after the first answer's are asked for as
  // the table's end nears its view.
  const history = useGradeHistory(yearId, search, refreshKey, viewing && search.trim() !== "");
  const found = useHistoryMatches(history.answer, search);

  return (
    <Card
      title="Rechercher l’historique d’un élève"
      subtitle="Le résultat réunit toutes les notes déjà saisies, pour tous les trimestres de l’année affichée."
    >
      <SearchBox value={search} onChange={setSearch} placeholder="Nom, prénom ou matricule de l’élève…" />
      {search.trim() === "" ? null : found.length > 0 ? (
        <GradeHistoryTable rows={found} shownFrom={[search, history.first]} onNearEnd={history.more} />
      ) : history.loading ? (
        history.slow ? <Loading /> : null
      ) : (
        <EmptyState title="Aucune note trouvée pour cet élève" />
      )}
    </Card>
  );
});
