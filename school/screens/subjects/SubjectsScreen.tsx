import { Plus, Trash2, UserPlus } from "lucide-react";
import { useState } from "react";
import {
  Button,
  Card,
  ClassPicker,
  EmptyState,
  FormModal,
  IconAction,
  Loading,
  MoreOnScroll,
  Page,
  SelectField,
  SubjectPicker,
  TextField,
  YearNotice,
  errorText,
  invokeHost,
  useFormState,
  useBlocksInView,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./subjects.css";

const classCardChrome = 100;
const listLineHeight = 50;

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
  const subject = useFormState<SubjectForm>(blankSubject);
  const subjectForm = subject.values;
  const [assignmentOpen, setAssignmentOpen] = useState(false);
  const assignment = useFormState<AssignmentForm>(blankAssignment);
  const assignmentForm = assignment.values;

  const writable = year?.status === "open";
  const loading = links.loading || assignments.loading || teachers.loading || classes.loading;
  const canAssign = writable && links.rows.length > 0 && teachers.rows.length > 0 && classes.rows.length > 0;
  const chosenClass = Number(assignmentForm.classId);

  const saveSubject = async () => {
    try {
      const added = await invokeHost<{ linkCreated: boolean }>("subjects.add", {
        yearId: year?.id ?? null,
        classId: idOrNull(subjectForm.classId),
        name: subjectForm.name,
        code: subjectForm.code,
        defaultCoefficient: subjectForm.coefficient.trim() === "" ? null : Number(subjectForm.coefficient),
      });
      setSubjectOpen(false);
      subject.setValues(blankSubject);
      await refresh(
        added?.linkCreated ? "Matière ajoutée à la classe." : "Cette matière était déjà enregistrée dans cette classe.",
      );
    } catch (error) {
      notify(errorText(error, "Enregistrement de la matière impossible."), "error");
    }
  };

  const saveAssignment = async () => {
    try {
      await invokeHost("subjects.assign", {
        yearId: year?.id ?? null,
        classId: idOrNull(assignmentForm.classId),
        subjectId: idOrNull(assignmentForm.subjectId),
        teacherId: idOrNull(assignmentForm.teacherId),
      });
      setAssignmentOpen(false);
      assignment.setValues(blankAssignment);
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

  // A class's card counts its header and its two lists' titles (taken low), and its longer list's
  // lines: the cards come by steps of as many as fill the view, so that a school of thirty classes
  // does not lay out thirty cards before showing the first.
  const cards = classes.rows.map((group) => ({
    group,
    classLinks: links.rows.filter((row) => row.class_id === group.id),
    classAssignments: assignments.rows.filter((row) => row.class_id === group.id),
  }));
  const drawnCards = useBlocksInView(
    cards.map((card) => Math.max(card.classLinks.length, card.classAssignments.length)),
    year?.id,
    loading,
    classCardChrome,
    listLineHeight,
  );

  const deleteButton = (label: string, onClick: () => unknown) =>
    writable ? <IconAction icon={Trash2} className="list-delete" title="Supprimer" label={label} onClick={onClick} /> : null;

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
          {cards.slice(0, drawnCards.count).map(({ group, classLinks, classAssignments }) => {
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
                              remove("subjects.removeLink", row.link_id),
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
                              remove("subjects.removeAssignment", row.id),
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
          <MoreOnScroll {...drawnCards} />
        </div>
      ) : null}

      {subjectOpen ? (
        <FormModal
          title="Nouvelle matière pour une classe"
          onClose={() => setSubjectOpen(false)}
          onSubmit={saveSubject}
          submitText="Ajouter à la classe"
        >
          <ClassPicker required choices={classes.rows} {...subject.bind("classId")} />
          <TextField label="Nom" required {...subject.bind("name")} />
          <div className="form-grid">
            <TextField label="Code" {...subject.bind("code")} />
            <TextField label="Coefficient par défaut" type="number" min={1} step={1} {...subject.bind("coefficient")} />
          </div>
        </FormModal>
      ) : null}

      {assignmentOpen ? (
        <FormModal
          title="Affecter un professeur"
          subtitle="La classe choisie filtre les professeurs et les matières disponibles."
          onClose={() => setAssignmentOpen(false)}
          onSubmit={saveAssignment}
        >
          <ClassPicker
            required
            choices={classes.rows}
            {...assignment.bind("classId")}
            onValue={(classId) => assignment.setValues({ classId, subjectId: "", teacherId: "" })}
          />
          <SubjectPicker
            required
            disabled={!assignmentForm.classId}
            choices={links.rows.filter((row) => row.class_id === chosenClass)}
            choiceKey={(row) => row.link_id}
            {...assignment.bind("subjectId")}
          />
          <SelectField
            label="Professeur rattaché à la classe"
            required
            disabled={!assignmentForm.classId}
            placeholder="Sélectionner…"
            choices={teachers.rows.filter((row) => row.class_id === chosenClass)}
            choiceKey={(row) => row.id + "-" + row.class_id}
            choiceLabel={teacherName}
            {...assignment.bind("teacherId")}
          />
        </FormModal>
      ) : null}
    </Page>
  );
}
