import { Plus, Trash2, UserPlus } from "lucide-react";
import { useRef, useState, type FormEvent } from "react";
import {
  Button,
  Card,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SelectInput,
  TextInput,
  YearNotice,
  errorText,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./subjects.css";

// A subject taught in a class: the link's own id, then the subject's columns.
export type SubjectLinkRow = {
  link_id: number;
  class_id: number;
  id: number;
  academic_year_id: number;
  name: string;
  code: string | null;
  default_coefficient: number;
  class_name: string;
};

export type AssignmentRow = {
  id: number;
  class_id: number;
  subject_id: number;
  teacher: string | null;
  class_name: string;
  subject: string;
};

// One row per active teacher and class the teacher belongs to in the year.
export type AssignableTeacherRow = { id: number; last_name: string; first_name: string | null; class_id: number };

export type SubjectClassRow = { id: number; name: string };

type SubjectForm = { classId: string; name: string; code: string; coefficient: string };
type AssignmentForm = { classId: string; subjectId: string; teacherId: string };

const blankSubject: SubjectForm = { classId: "", name: "", code: "", coefficient: "1" };
const blankAssignment: AssignmentForm = { classId: "", subjectId: "", teacherId: "" };

const idOrNull = (value: string) => (value === "" ? null : Number(value));
const teacherName = (row: AssignableTeacherRow) => row.last_name + " " + (row.first_name ?? "");

export function SubjectsScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const args = { yearId: year?.id ?? 0 };
  const viewing = Boolean(year);
  const links = useQuery<SubjectLinkRow>("subjects.links", args, [refreshKey], viewing);
  const assignments = useQuery<AssignmentRow>("subjects.assignments", args, [refreshKey], viewing);
  const teachers = useQuery<AssignableTeacherRow>("subjects.assignableTeachers", args, [refreshKey], viewing);
  const classes = useQuery<SubjectClassRow>("classes.list", args, [refreshKey], viewing);

  const [subjectOpen, setSubjectOpen] = useState(false);
  const [subjectForm, setSubjectForm] = useState<SubjectForm>(blankSubject);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [assignmentOpen, setAssignmentOpen] = useState(false);
  const [assignmentForm, setAssignmentForm] = useState<AssignmentForm>(blankAssignment);

  const writable = year?.status === "open";
  const loading = links.loading || assignments.loading || teachers.loading || classes.loading;
  const canAssign = writable && links.rows.length > 0 && teachers.rows.length > 0 && classes.rows.length > 0;
  const chosenClass = Number(assignmentForm.classId);

  const saveSubject = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      const added = await invokeHost<{ linkCreated: boolean }>("subjects.add", {
        yearId: year?.id ?? null,
        classId: idOrNull(subjectForm.classId),
        name: subjectForm.name,
        code: subjectForm.code,
        defaultCoefficient: subjectForm.coefficient.trim() === "" ? null : Number(subjectForm.coefficient),
      });
      setSubjectOpen(false);
      setSubjectForm(blankSubject);
      await refresh(
        added?.linkCreated ? "Matière ajoutée à la classe." : "Cette matière était déjà enregistrée dans cette classe.",
      );
    } catch (error) {
      notify(errorText(error, "Enregistrement de la matière impossible."), "error");
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const saveAssignment = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    try {
      await invokeHost("subjects.assign", {
        yearId: year?.id ?? null,
        classId: idOrNull(assignmentForm.classId),
        subjectId: idOrNull(assignmentForm.subjectId),
        teacherId: idOrNull(assignmentForm.teacherId),
      });
      setAssignmentOpen(false);
      setAssignmentForm(blankAssignment);
      await refresh("Affectation enregistrée.");
    } catch (error) {
      notify(errorText(error, "Enregistrement de l’affectation impossible."), "error");
    }
  };

  const remove = async (command: string, id: number) => {
    try {
      await invokeHost(command, { id });
      await refresh("Élément supprimé.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const editSubject = (key: keyof SubjectForm) => (value: string) =>
    setSubjectForm((current) => ({ ...current, [key]: value }));

  const deleteButton = (label: string, onClick: () => void) =>
    writable ? (
      <button type="button" className="list-delete" title="Supprimer" aria-label={label} onClick={onClick}>
        <Trash2 aria-hidden="true" />
      </button>
    ) : null;

  return (
    <Page
      title="Matières & affectations"
      subtitle={year ? "Programme de " + year.label : "Aucune année active"}
      actions={
        <>
          <Button
            type="button"
            variant="secondary"
            icon={UserPlus}
            disabled={!canAssign}
            onClick={() => setAssignmentOpen(true)}
          >
            Affecter un professeur
          </Button>
          <Button type="button" icon={Plus} disabled={!writable} onClick={() => setSubjectOpen(true)}>
            Nouvelle matière
          </Button>
        </>
      }
    >
      <YearNotice year={year} />

      {loading ? (
        <Loading />
      ) : classes.rows.length > 0 ? (
        <div className="class-group-list">
          {classes.rows.map((group) => {
            const classLinks = links.rows.filter((row) => row.class_id === group.id);
            const classAssignments = assignments.rows.filter((row) => row.class_id === group.id);
            return (
              <Card
                key={group.id}
                title={group.name}
                subtitle={classLinks.length + " matière(s) · " + classAssignments.length + " affectation(s)"}
              >
                <div className="split-grid">
                  <div>
                    <h3>Matières de la classe</h3>
                    {classLinks.length === 0 ? (
                      <EmptyState title="Aucune matière" />
                    ) : (
                      <ul className="compact-list">
                        {classLinks.map((row) => (
                          <li key={row.link_id}>
                            <div className="subject-line">
                              <strong>{row.name}</strong>
                              <small>
                                {(row.code || "Sans code") + " · Coef. " + Math.round(Number(row.default_coefficient))}
                              </small>
                            </div>
                            {deleteButton("Retirer " + row.name + " de " + group.name, () =>
                              void remove("subjects.removeLink", row.link_id),
                            )}
                          </li>
                        ))}
                      </ul>
                    )}
                  </div>
                  <div>
                    <h3>Professeurs affectés</h3>
                    {classAssignments.length === 0 ? (
                      <EmptyState title="Aucune affectation" />
                    ) : (
                      <ul className="compact-list">
                        {classAssignments.map((row) => (
                          <li key={row.id}>
                            <div className="subject-line">
                              <strong>{row.teacher}</strong>
                              <small>{row.subject}</small>
                            </div>
                            {deleteButton("Retirer l’affectation " + (row.teacher ?? "") + " · " + row.subject, () =>
                              void remove("subjects.removeAssignment", row.id),
                            )}
                          </li>
                        ))}
                      </ul>
                    )}
                  </div>
                </div>
              </Card>
            );
          })}
        </div>
      ) : null}

      {subjectOpen ? (
        <Modal title="Nouvelle matière pour une classe" onClose={() => {
            if (!savingRef.current) setSubjectOpen(false);
          }}>
          <form className="form-stack" onSubmit={(event) => void saveSubject(event)}>
            <Field label="Classe" required>
              <SelectInput
                name="classId"
                required
                value={subjectForm.classId}
                onChange={(event) => editSubject("classId")(event.target.value)}
              >
                <option value="">Sélectionner…</option>
                {classes.rows.map((row) => (
                  <option key={row.id} value={row.id}>
                    {row.name}
                  </option>
                ))}
              </SelectInput>
            </Field>
            <Field label="Nom" required>
              <TextInput
                name="name"
                required
                value={subjectForm.name}
                onChange={(event) => editSubject("name")(event.target.value)}
              />
            </Field>
            <div className="form-grid">
              <Field label="Code">
                <TextInput name="code" value={subjectForm.code} onChange={(event) => editSubject("code")(event.target.value)} />
              </Field>
              <Field label="Coefficient par défaut">
                <TextInput
                  name="coefficient"
                  type="number"
                  min={1}
                  step={1}
                  value={subjectForm.coefficient}
                  onChange={(event) => editSubject("coefficient")(event.target.value)}
                />
              </Field>
            </div>
            <div className="form-actions">
              <Button type="button" variant="ghost" disabled={saving} onClick={() => setSubjectOpen(false)}>
                Annuler
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? "Enregistrement…" : "Ajouter à la classe"}
              </Button>
            </div>
          </form>
        </Modal>
      ) : null}

      {assignmentOpen ? (
        <Modal
          title="Affecter un professeur"
          subtitle="La classe choisie filtre les professeurs et les matières disponibles."
          onClose={() => setAssignmentOpen(false)}
        >
          <form className="form-stack" onSubmit={(event) => void saveAssignment(event)}>
            <Field label="Classe" required>
              <SelectInput
                name="classId"
                required
                value={assignmentForm.classId}
                onChange={(event) => setAssignmentForm({ classId: event.target.value, subjectId: "", teacherId: "" })}
              >
                <option value="">Sélectionner…</option>
                {classes.rows.map((row) => (
                  <option key={row.id} value={row.id}>
                    {row.name}
                  </option>
                ))}
              </SelectInput>
            </Field>
            <Field label="Matière de la classe" required>
              <SelectInput
                name="subjectId"
                required
                disabled={!assignmentForm.classId}
                value={assignmentForm.subjectId}
                onChange={(event) => setAssignmentForm((current) => ({ ...current, subjectId: event.target.value }))}
              >
                <option value="">Sélectionner…</option>
                {links.rows
                  .filter((row) => row.class_id === chosenClass)
                  .map((row) => (
                    <option key={row.link_id} value={row.id}>
                      {row.name}
                    </option>
                  ))}
              </SelectInput>
            </Field>
            <Field label="Professeur rattaché à la classe" required>
              <SelectInput
                name="teacherId"
                required
                disabled={!assignmentForm.classId}
                value={assignmentForm.teacherId}
                onChange={(event) => setAssignmentForm((current) => ({ ...current, teacherId: event.target.value }))}
              >
                <option value="">Sélectionner…</option>
                {teachers.rows
                  .filter((row) => row.class_id === chosenClass)
                  .map((row) => (
                    <option key={row.id + "-" + row.class_id} value={row.id}>
                      {teacherName(row)}
                    </option>
                  ))}
              </SelectInput>
            </Field>
            <div className="form-actions">
              <Button type="button" variant="ghost" onClick={() => setAssignmentOpen(false)}>
                Annuler
              </Button>
              <Button type="submit">Enregistrer</Button>
            </div>
          </form>
        </Modal>
      ) : null}
    </Page>
  );
}
