// implementation lands with the printer model
